#include "PaneTestSupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

void Paste(TRichEdit& pane, const QString& text) {
    QGuiApplication::clipboard()->setText(text);
    pane.paste();
}

int MarkedCharacters(const TRichEdit& pane) {
    int count = 0;
    for (QTextBlock block = pane.document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const auto properties = it.fragment().charFormat().properties().keys();
            if (std::any_of(properties.begin(), properties.end(),
                            [](int property) { return property >= QTextFormat::UserProperty; })) {
                count += it.fragment().length();
            }
        }
    }
    return count;
}

void PaneTest::SetUp() {
    pane.resize(400, 300);
    pane.show();
    pane.activateWindow();
    pane.setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&pane));
}
