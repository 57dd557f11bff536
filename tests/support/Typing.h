#pragma once

#include <QString>

class QWidget;

// Text typed into a widget the ways a user's keyboard delivers it.

// Key events that carry the text, one character each, the way a keyboard
// layout delivers them (QTest::keyClicks goes through Latin-1).
void Type(QWidget* widget, const QString& text);
// An input method that commits `text` and composes nothing more; Japanese
// comes in this way, as whole committed strings.
void Commit(QWidget* widget, const QString& text);
// An input method that commits one text and goes on composing the next.
void CommitWhileComposing(QWidget* widget, const QString& text);
