#include "platform/TDropDst.h"

#include "base/FileUri.h"

#include <QChildEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace {

// QUrl keeps percent escapes that do not decode to UTF-8 as they are, so the
// encoded form still holds every byte of the name.
QList<QByteArray> LocalFiles(const QMimeData* data) {
    QList<QByteArray> files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls()) {
        if (const auto path = LocalPathOfFileUri(url.toEncoded().toStdString()))
            files << QByteArray::fromStdString(*path);
    }
    return files;
}

// A drop from a file manager may propose a move; accepting that would let
// the file manager delete the files it just handed over. The files are only
// read, so a copy or a link is what is taken.
bool ChooseHarmlessAction(QDropEvent* event) {
    for (Qt::DropAction action : {Qt::CopyAction, Qt::LinkAction}) {
        if (event->possibleActions() & action) {
            event->setDropAction(action);
            return true;
        }
    }
    return false;
}

} // namespace

TDropDst::TDropDst(QWidget* target) : QObject(target), target_(target) {
    // Children that do not take drops themselves hand them up to the
    // nearest ancestor that does; the window is the last one.
    target_->setAcceptDrops(true);
    Watch(target_);
}

// Installing again moves this filter to the front of the widget's filters.
// That matters for a scroll area's viewport, where the area's own filter,
// installed while the area is built, would otherwise see the drop first and
// hand it to the pane.
void TDropDst::Watch(QWidget* widget) {
    widget->installEventFilter(this);
    for (QObject* child : widget->children()) {
        auto* childWidget = qobject_cast<QWidget*>(child);
        if (childWidget && !childWidget->isWindow())
            Watch(childWidget);
    }
}

bool TDropDst::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ChildAdded:
    case QEvent::ChildPolished: {
        auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child());
        if (child && !child->isWindow())
            Watch(child);
        return false;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
        auto* receiver = qobject_cast<QWidget*>(watched);
        // Dialogs owned by the window are windows of their own; what is
        // dropped on them is theirs.
        if (!receiver || (receiver != target_ && !target_->isAncestorOf(receiver)))
            return false;
        return HandleDrag(receiver, static_cast<QDropEvent*>(event));
    }
    default:
        return false;
    }
}

bool TDropDst::HandleDrag(QWidget* receiver, QDropEvent* event) {
    const QList<QByteArray> files = LocalFiles(event->mimeData());
    if (files.isEmpty())
        return false;
    if (!ChooseHarmlessAction(event)) {
        event->ignore();
        return true;
    }
    event->accept();
    if (event->type() == QEvent::Drop) {
        const QPoint point = receiver->mapTo(target_, event->position().toPoint());
        emit FileDrop(files, point);
    }
    return true;
}
