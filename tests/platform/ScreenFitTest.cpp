#include "platform/ScreenFit.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct FitCase {
    const char* name;
    QRect designed;
    QRect available;
    QRect expected;
};

void PrintTo(const FitCase& c, std::ostream* os) {
    *os << c.name;
}

// The window as designed: at 243, 157, its client area 792 x 540 under a menu
// bar of 25.
const QRect kDesigned(243, 157, 792, 565);

const FitCase kFitCases[] = {
    {"FitsAsDesigned", kDesigned, {0, 0, 1280, 1024}, kDesigned},
    {"FitsExactly", kDesigned, {243, 157, 792, 565}, kDesigned},
    // 1280 x 900 at a scale of 2 is 640 x 450 of the designed pixels.
    {"ScaledTwiceIsMovedAndShrunk", kDesigned, {0, 0, 640, 450}, {0, 0, 640, 450}},
    // A screen wide enough but short: moved up just enough, its width kept.
    {"MovedUpOnly", kDesigned, {0, 0, 1280, 600}, {243, 35, 792, 565}},
    {"MovedLeftOnly", kDesigned, {0, 0, 1000, 1024}, {208, 157, 792, 565}},
    // A panel along the top and the left of the screen.
    {"AvailableAreaOffset", kDesigned, {64, 200, 1216, 700}, {243, 200, 792, 565}},
    {"SecondScreen", kDesigned, {1280, 0, 1024, 768}, {1280, 157, 792, 565}},
    {"NarrowAndShortScreen", kDesigned, {10, 20, 600, 300}, {10, 20, 600, 300}},
    {"NoScreenArea", kDesigned, {}, kDesigned},
};

class ScreenFitTest : public testing::TestWithParam<FitCase> {};

TEST_P(ScreenFitTest, KeepsTheDesignWhereItFits) {
    const FitCase& c = GetParam();
    const QRect fitted = FitOnScreen(c.designed, c.available);
    EXPECT_EQ(fitted, c.expected);
    if (!c.available.isEmpty()) {
        EXPECT_TRUE(c.available.contains(fitted));
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenFitTest, testing::ValuesIn(kFitCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
