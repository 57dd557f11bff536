#include "base/Messages.h"

#include <gtest/gtest.h>

namespace {

TEST(MessagesTest, DigitsAreGroupedByThousands) {
    const struct {
        std::uint64_t number;
        const char* shown;
    } cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {1234568, "1,234,568"},
        {500000000, "500,000,000"},
        {18446744073709551615ULL, "18,446,744,073,709,551,615"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(messages::GroupDigits(c.number), c.shown);
}

TEST(MessagesTest, PathIsShownAsItIs) {
    const std::string path = "/tmp/%1 %2 %3/a%L1.txt";
    EXPECT_EQ(messages::OpenError(path), "ファイル /tmp/%1 %2 %3/a%L1.txt は開けません");
    EXPECT_EQ(messages::CreateError(path), "ファイル /tmp/%1 %2 %3/a%L1.txt を作成できません");
    EXPECT_EQ(messages::FileTooLarge(path, 1000000002, 500000000),
              "ファイル /tmp/%1 %2 %3/a%L1.txt は大きすぎて開けません（1,000,000,002 "
              "バイト）。開けるのは 500,000,000 文字までのテキストです");
}

TEST(MessagesTest, APartlyRewrittenFileIsNamedAsItIs) {
    for (const std::string path : {"/t/%1.txt", "/t/%2 %3.txt", "/t/100%.txt", "/t/%s %d %%.txt"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(messages::WriteErrorPartlyWritten(path),
                  "ストリームへの書き込みに失敗しました。ファイル " + path +
                      " は途中まで書き換えられています");
    }
}

TEST(MessagesTest, APathThatIsNotUtf8IsShownReadably) {
    EXPECT_EQ(messages::OpenError("/t/\x95\x5C.txt"), "ファイル /t/表.txt は開けません");
    EXPECT_EQ(messages::CreateError("/t/\xFF.txt"), "ファイル /t/\\xFF.txt を作成できません");
    EXPECT_EQ(messages::FileTooLarge("/t/\x93\xFA.txt", 1000000002, 500000000),
              "ファイル /t/日.txt は大きすぎて開けません（1,000,000,002 バイト）。開けるのは "
              "500,000,000 文字までのテキストです");
}

} // namespace
