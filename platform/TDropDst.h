#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPoint>

class QDropEvent;
class QWidget;

// Makes a whole window a drop target for files dragged from a file manager.
// Drops over child widgets count too: a text pane would otherwise take the drop itself and
// insert the file's URL as text. Drags that carry no local file (text moved
// inside a pane, a web link) are left to the widget under the cursor.
class TDropDst : public QObject {
    Q_OBJECT
  public:
    explicit TDropDst(QWidget* target);

  signals:
    // Local paths in the order the drag gave them, as the bytes of the file
    // names (percent-decoded from the drag's file URIs, so a name that is not
    // UTF-8 comes through whole); `point` in the target's coordinates.
    void FileDrop(const QList<QByteArray>& files, const QPoint& point);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Watch(QWidget* widget);
    bool HandleDrag(QWidget* receiver, QDropEvent* event);

    QWidget* target_;
};
