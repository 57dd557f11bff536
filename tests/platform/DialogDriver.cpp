#include "DialogDriver.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace dialogdriver {
namespace {

QListView* FileList(QFileDialog& dialog) {
    return dialog.findChild<QListView*>(QStringLiteral("listView"));
}

QStringList CurrentNames(QListView* list) {
    QStringList names;
    const QAbstractItemModel* model = list->model();
    const QModelIndex root = list->rootIndex();
    for (int row = 0; row < model->rowCount(root); ++row)
        names << model->index(row, 0, root).data().toString();
    return names;
}

} // namespace

QLineEdit* NameEdit(QFileDialog& dialog) {
    return dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

void TypeName(QFileDialog& dialog, const QString& name) {
    // Qt's dialog follows the name field with the list's selection only while
    // the field has the keyboard focus, as it has when a user types there.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QLineEdit* edit = NameEdit(dialog);
    edit->setFocus();
    EXPECT_TRUE(edit->hasFocus());
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, name);
}

QPushButton* ConfirmButton(QFileDialog& dialog) {
    auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    for (QAbstractButton* button : buttons->buttons()) {
        if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole)
            return qobject_cast<QPushButton*>(button);
    }
    return nullptr;
}

void Confirm(QFileDialog& dialog) {
    if (QPushButton* button = ConfirmButton(dialog))
        QTest::mouseClick(button, Qt::LeftButton);
}

QStringList ListedNames(QFileDialog& dialog) {
    QListView* list = FileList(dialog);
    // The folder is read on a worker thread; the list fills in afterwards and
    // may grow in more than one step.
    if (!QTest::qWaitFor([&] { return !CurrentNames(list).isEmpty(); }, 5000))
        return {};
    QTest::qWait(100);
    return CurrentNames(list);
}

namespace {

bool ClickRow(QFileDialog& dialog, const QString& name, bool twice) {
    QListView* list = FileList(dialog);
    if (!ListedNames(dialog).contains(name))
        return false;
    const QAbstractItemModel* model = list->model();
    const QModelIndex root = list->rootIndex();
    for (int row = 0; row < model->rowCount(root); ++row) {
        const QModelIndex index = model->index(row, 0, root);
        if (index.data().toString() == name) {
            list->scrollTo(index);
            const QPoint point = list->visualRect(index).center();
            if (twice)
                QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, point);
            else
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, point);
            return true;
        }
    }
    return false;
}

} // namespace

bool ClickFile(QFileDialog& dialog, const QString& name) {
    return ClickRow(dialog, name, false);
}

bool DoubleClickFile(QFileDialog& dialog, const QString& name) {
    return ClickRow(dialog, name, true);
}

} // namespace dialogdriver
