#pragma once

#include <QByteArray>
#include <QIdentityProxyModel>
#include <QString>
#include <QStringList>

#include <vector>

class QFileSystemModel;

// Qt reads a folder only by names that are UTF-8: a file whose name is other
// bytes (a code page 932 name unpacked from a Windows archive) is missing from
// a file dialog's list, though it opens by argument or drop. This model stands
// between the dialog's file system model and its views and adds such files to
// the end of the folder shown, named as the caption names them (ShownPath),
// under the dialog's name filters. Their rows have no file system index; the
// dialog takes them through NameBytes.
class ForeignNameRows : public QIdentityProxyModel {
  public:
    explicit ForeignNameRows(QObject* parent = nullptr);

    // Reads the folder that the file system model shows again, with its name
    // filters; called when either changes.
    void Refresh();

    // Whether the row is one of the added files.
    bool IsForeign(const QModelIndex& index) const;
    // The path as the system's bytes of the added file shown in the folder
    // under `shownName`; empty when there is none.
    QByteArray NameBytes(const QString& shownName) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    QModelIndex sibling(int row, int column, const QModelIndex& index) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;

  private:
    struct Entry {
        QString shown;
        QByteArray path;
        qint64 size = 0;
        qint64 modified = 0; // seconds since the epoch
    };

    QFileSystemModel* FileSystem() const;
    bool IsFolderShown(const QModelIndex& proxyParent) const;
    int SourceRows() const;
    const Entry* EntryAt(const QModelIndex& index) const;

    // The folder's index, looked up each time: a persistent index would
    // outlive the file system model, which the dialog deletes first.
    QModelIndex Folder() const;

    QString folder_;
    std::vector<Entry> entries_;
};
