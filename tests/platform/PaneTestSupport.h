#pragma once

#include "platform/TRichEdit.h"
#include "tests/support/TestFiles.h"
#include "tests/support/Typing.h"

#include <QString>
#include <gtest/gtest.h>

void Paste(TRichEdit& pane, const QString& text);

// Characters whose format carries one of the pane's own marks: the bytes a
// character holds, or a join.
int MarkedCharacters(const TRichEdit& pane);

// A pane shown in a window of its own, with the focus.
class PaneTest : public testing::Test {
  protected:
    void SetUp() override;

    TRichEdit pane;
};
