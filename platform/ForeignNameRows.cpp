#include "platform/ForeignNameRows.h"

#include "base/ShownPath.h"
#include "base/TextEncoding.h"

#include <QDateTime>
#include <QFile>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <memory>
#include <string>

#include <dirent.h>
#include <sys/stat.h>

namespace {

// The internal pointer of an added row; a file system model's rows carry
// pointers to its own nodes, never this one.
char foreignRowTag;

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

} // namespace

ForeignNameRows::ForeignNameRows(QObject* parent) : QIdentityProxyModel(parent) {}

QFileSystemModel* ForeignNameRows::FileSystem() const {
    return qobject_cast<QFileSystemModel*>(sourceModel());
}

void ForeignNameRows::Refresh() {
    QFileSystemModel* model = FileSystem();
    if (!model)
        return;
    if (!entries_.empty()) {
        const int first = SourceRows();
        beginRemoveRows(mapFromSource(Folder()), first,
                        first + static_cast<int>(entries_.size()) - 1);
        entries_.clear();
        endRemoveRows();
    }
    const QString folder = model->rootPath();
    folder_ = folder;
    if (folder.isEmpty() || !Folder().isValid())
        return;

    QList<QRegularExpression> filters;
    for (const QString& pattern : model->nameFilters())
        filters << QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern),
                                      QRegularExpression::CaseInsensitiveOption);
    const auto passes = [&](const QString& name) {
        return filters.isEmpty() ||
               std::any_of(filters.begin(), filters.end(), [&](const QRegularExpression& filter) {
                   return filter.match(name).hasMatch();
               });
    };

    const QByteArray folderBytes = QFile::encodeName(folder);
    const std::unique_ptr<DIR, DirCloser> dir(::opendir(folderBytes.constData()));
    if (!dir)
        return;
    std::vector<Entry> found;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        // Qt lists every name that is UTF-8 itself; hidden files stay hidden.
        if (name.empty() || name[0] == '.' || IsValidUtf8(name))
            continue;
        QByteArray path = folderBytes;
        if (!path.endsWith('/'))
            path += '/';
        path += QByteArray::fromStdString(name);
        struct stat info {};
        // Only files: a folder by such a name could not be gone into.
        if (::stat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        const QString shown = QString::fromStdString(ShownPath(name));
        if (!passes(shown))
            continue;
        found.push_back(
            {shown, path, static_cast<qint64>(info.st_size), static_cast<qint64>(info.st_mtime)});
    }
    std::sort(found.begin(), found.end(),
              [](const Entry& a, const Entry& b) { return a.shown < b.shown; });
    if (found.empty())
        return;
    const int first = SourceRows();
    beginInsertRows(mapFromSource(Folder()), first, first + static_cast<int>(found.size()) - 1);
    entries_ = std::move(found);
    endInsertRows();
}

QModelIndex ForeignNameRows::Folder() const {
    const QFileSystemModel* model = FileSystem();
    return model && !folder_.isEmpty() ? model->index(folder_) : QModelIndex();
}

int ForeignNameRows::SourceRows() const {
    const QModelIndex folder = Folder();
    return folder.isValid() ? sourceModel()->rowCount(folder) : 0;
}

bool ForeignNameRows::IsFolderShown(const QModelIndex& proxyParent) const {
    if (entries_.empty() || !proxyParent.isValid() ||
        proxyParent.internalPointer() == &foreignRowTag)
        return false;
    const QModelIndex folder = Folder();
    return folder.isValid() && folder == QIdentityProxyModel::mapToSource(proxyParent);
}

bool ForeignNameRows::IsForeign(const QModelIndex& index) const {
    return index.isValid() && index.model() == this && index.internalPointer() == &foreignRowTag;
}

const ForeignNameRows::Entry* ForeignNameRows::EntryAt(const QModelIndex& index) const {
    if (!IsForeign(index))
        return nullptr;
    const int at = index.row() - SourceRows();
    return at >= 0 && at < static_cast<int>(entries_.size()) ? &entries_[static_cast<size_t>(at)]
                                                             : nullptr;
}

QByteArray ForeignNameRows::NameBytes(const QString& shownName) const {
    for (const Entry& entry : entries_)
        if (entry.shown == shownName)
            return entry.path;
    return {};
}

int ForeignNameRows::rowCount(const QModelIndex& parent) const {
    if (IsForeign(parent))
        return 0;
    const int rows = QIdentityProxyModel::rowCount(parent);
    return IsFolderShown(parent) ? rows + static_cast<int>(entries_.size()) : rows;
}

QModelIndex ForeignNameRows::index(int row, int column, const QModelIndex& parent) const {
    if (IsFolderShown(parent)) {
        const int sourceRows = SourceRows();
        if (row >= sourceRows && row < sourceRows + static_cast<int>(entries_.size()) &&
            column >= 0 && column < columnCount(parent))
            return createIndex(row, column, &foreignRowTag);
    }
    return QIdentityProxyModel::index(row, column, parent);
}

QModelIndex ForeignNameRows::parent(const QModelIndex& child) const {
    if (IsForeign(child))
        return mapFromSource(Folder());
    return QIdentityProxyModel::parent(child);
}

QModelIndex ForeignNameRows::sibling(int row, int column, const QModelIndex& index) const {
    if (IsForeign(index) || row >= SourceRows())
        return this->index(row, column, parent(index));
    return QIdentityProxyModel::sibling(row, column, index);
}

bool ForeignNameRows::hasChildren(const QModelIndex& parent) const {
    if (IsForeign(parent))
        return false;
    return QIdentityProxyModel::hasChildren(parent) || IsFolderShown(parent);
}

bool ForeignNameRows::canFetchMore(const QModelIndex& parent) const {
    return !IsForeign(parent) && QIdentityProxyModel::canFetchMore(parent);
}

void ForeignNameRows::fetchMore(const QModelIndex& parent) {
    if (!IsForeign(parent))
        QIdentityProxyModel::fetchMore(parent);
}

QModelIndex ForeignNameRows::mapToSource(const QModelIndex& proxyIndex) const {
    if (IsForeign(proxyIndex))
        return {};
    return QIdentityProxyModel::mapToSource(proxyIndex);
}

Qt::ItemFlags ForeignNameRows::flags(const QModelIndex& index) const {
    if (IsForeign(index))
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    return QIdentityProxyModel::flags(index);
}

QVariant ForeignNameRows::data(const QModelIndex& index, int role) const {
    if (!IsForeign(index))
        return QIdentityProxyModel::data(index, role);
    const Entry* entry = EntryAt(index);
    if (!entry)
        return {};
    // The columns of Qt's file system model: name, size, kind, date.
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        switch (index.column()) {
        case 0:
            return entry->shown;
        case 1:
            return QLocale().formattedDataSize(entry->size);
        case 2:
            return QStringLiteral("File");
        case 3:
            return QLocale().toString(QDateTime::fromSecsSinceEpoch(entry->modified),
                                      QLocale::ShortFormat);
        default:
            return {};
        }
    case Qt::DecorationRole:
        if (index.column() == 0)
            return QFileIconProvider().icon(QAbstractFileIconProvider::File);
        return {};
    case QFileSystemModel::FileNameRole:
        return entry->shown;
    case QFileSystemModel::FilePathRole:
        return QString::fromStdString(ShownPath(entry->path.toStdString()));
    case Qt::TextAlignmentRole:
        return index.column() == 1 ? QVariant(Qt::AlignTrailing | Qt::AlignVCenter) : QVariant();
    default:
        return {};
    }
}
