#include "tests/support/Typing.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QWidget>

void Type(QWidget* widget, const QString& text) {
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(widget, &release);
    }
}

void Commit(QWidget* widget, const QString& text) {
    QInputMethodEvent event;
    event.setCommitString(text);
    QCoreApplication::sendEvent(widget, &event);
}

void CommitWhileComposing(QWidget* widget, const QString& text) {
    QInputMethodEvent event(QStringLiteral("\u304B"), {});
    event.setCommitString(text);
    QCoreApplication::sendEvent(widget, &event);
    QInputMethodEvent done;
    QCoreApplication::sendEvent(widget, &done);
}
