/*
 * Turns a download's record into rows for a view in three steps: a sorted and perhaps filtered
 * tree, a depth-first list of its nodes in m_allRows, and in m_rows the part of that list not
 * hidden under a closed folder. Changes of sorting or filter rebuild everything through one short
 * timer. A change of the record goes through another timer to update(), which refreshes values in
 * place while the tree keeps its shape and rebuilds it otherwise. Priority and check writes leave
 * the rows alone: they go to the info changer, and the rows follow when the record reports a
 * change.
 */
#include "download/abstractuidownloadfilestreeaslistmodel.h"

#include "inet/qt/download/manager/abstractdownloadinfochanger.h"
#include "inet/qt/download/manager/abstractdownloadpersistentinfomanager.h"

#include <QTimer>
#include <algorithm>

namespace {

// Must equal the number of entries in Role: each row holds its values in a list of this length,
// indexed by role - NameRole. A role added without raising it would be written past the end.
constexpr int filesTreeRolesCount = 11;
// Starting a running timer restarts it, so setting sort field, order and filter in one go ends in
// one rebuild.
constexpr int filesTreeResetDelayMs = 10;
// Counts from the last infoChanged of a burst, as each signal restarts the wait.
constexpr int filesTreeUpdateDelayMs = 30;

int selectedForDownload(const AbstractDownloadFileInfoTreeGenerator::TreeItem& item)
{
    // With a size of 100, a selected size of 100 is full, 40 is partial and 0 is not selected. The
    // equality test comes first, so an item of size 0 with nothing selected meets it.
    if (item.selectedSize == item.size)
        return AbstractDownloadsUi::FullySelectedForDownload;
    if (item.selectedSize != 0)
        return AbstractDownloadsUi::PartiallySelectedForDownload;
    return AbstractDownloadsUi::IsNotSelectedForDownload;
}

AbstractDownloadFileInfoTreeGenerator::SortBy generatorSortBy(AbstractDownloadsUi::SortBy sortBy)
{
    using G = AbstractDownloadFileInfoTreeGenerator;
    // Sorting by name is also the fallback for a value without a case here.
    switch (sortBy) {
    case AbstractDownloadsUi::SortBySize:
        return G::SortBySize;
    case AbstractDownloadsUi::SortByProgress:
        return G::SortByProgress;
    case AbstractDownloadsUi::SortByPriority:
        return G::SortByPriority;
    default:
        return G::SortByName;
    }
}

} // namespace

AbstractUiDownloadFilesTreeAsListModel::AbstractUiDownloadFilesTreeAsListModel(
    QSharedPointer<AbstractDownloadPersistentInfoManager> manager, QObject* parent)
    : QAbstractListModel(parent), m_manager(std::move(manager))
{
    m_resetTimer = new QTimer(this);
    m_resetTimer->setSingleShot(true);
    m_resetTimer->setInterval(filesTreeResetDelayMs);
    connect(m_resetTimer, &QTimer::timeout, this, [this] { reset(true); });
    // The first fill runs directly, so the model has its rows when the constructor returns. It
    // keeps no open state, as there is none yet, and does not touch m_updateTimer, which is
    // created after it.
    reset(false);
    m_updateTimer = new QTimer(this);
    m_updateTimer->setSingleShot(true);
    m_updateTimer->setInterval(filesTreeUpdateDelayMs);
    // The timer is the receiver, so a burst of signals costs restarts instead of a tree pass for
    // each. Without a manager nothing is connected and the model stays empty.
    if (m_manager)
        connect(m_manager.data(), &AbstractDownloadPersistentInfoManager::infoChanged, m_updateTimer,
                qOverload<>(&QTimer::start));
    connect(m_updateTimer, &QTimer::timeout, this, &AbstractUiDownloadFilesTreeAsListModel::update);
}

AbstractUiDownloadFilesTreeAsListModel::~AbstractUiDownloadFilesTreeAsListModel() = default;

void AbstractUiDownloadFilesTreeAsListModel::setSortBy(AbstractDownloadsUi::SortBy sortBy)
{
    if (m_sortBy == sortBy)
        return;
    m_sortBy = sortBy;
    emit sortByChanged();
    // The property has its new value at once, while the rows follow when the timer fires. That
    // rebuild calls reset(true), so folders the user opened stay open.
    m_resetTimer->start();
}

void AbstractUiDownloadFilesTreeAsListModel::setSortOrder(Qt::SortOrder sortOrder)
{
    if (m_sortOrder == sortOrder)
        return;
    m_sortOrder = sortOrder;
    emit sortOrderChanged();
    m_resetTimer->start();
}

void AbstractUiDownloadFilesTreeAsListModel::setFilterByName(const QString& filter)
{
    // A null and an empty QString compare equal, so clearing a filter that is not set causes no
    // rebuild.
    if (m_filterByName == filter)
        return;
    m_filterByName = filter;
    emit filterByNameChanged();
    m_resetTimer->start();
}

AbstractDownloadPersistentInfo AbstractUiDownloadFilesTreeAsListModel::snapshot() const
{
    if (!m_manager)
        return {};
    const auto& ref = m_manager->infoRef();
    // The lock is held just for the copy. The tree is then built from the copy, so the record is
    // not blocked during sorting and filtering.
    const auto lock = ref.readLocker();
    return ref.isNull() ? AbstractDownloadPersistentInfo() : *ref.info();
}

AbstractUiDownloadFilesTreeAsListModel::ItemKey AbstractUiDownloadFilesTreeAsListModel::keyOf(const FilesTreeRow& row)
{
    // Nodes are made anew by each reset, so open state cannot be remembered by pointer. A file is
    // known by its index and a folder by name and level; two folders equal in both share one key.
    const auto& item = row.node->value();
    if (!row.isFolder())
        return {item.fileIndex, QString(), -1};
    return {-1, item.name, row.level()};
}

void AbstractUiDownloadFilesTreeAsListModel::setItemValues(FilesTreeRow& row)
{
    // Writes the eight values that come from the node and leaves folder, level and open state as
    // they are. That lets update() call it on existing rows without closing a folder.
    const auto& item = row.node->value();
    auto& v = row.values;
    v[NameRole - NameRole] = item.name;
    v[SizeRole - NameRole] = qlonglong(item.size);
    v[SelectedSizeRole - NameRole] = qlonglong(item.selectedSize);
    v[ProgressRole - NameRole] = item.progress();
    v[PriorityRole - NameRole] = item.priority;
    v[ChildrenHasDontDownloadPriorityRole - NameRole] = item.hasUnselected;
    v[FileIndexRole - NameRole] = item.fileIndex;
    v[SelectedForDownloadRole - NameRole] = selectedForDownload(item);
}

void AbstractUiDownloadFilesTreeAsListModel::appendRows(const TreePtr& node, int level)
{
    // A folder's row is followed directly by all its descendants, each with a higher level;
    // visibleRows() relies on this order. The node passed in gets no row itself, so the root is
    // not shown.
    for (const TreePtr& child : node->children()) {
        // The parentheses make a list of 11 empty values, which the writes by index below need.
        // Braces would make a list with the one value 11.
        FilesTreeRow row{child, QList<QVariant>(filesTreeRolesCount)};
        row.values[FolderRole - NameRole] = !child->children().empty();
        row.values[LevelRole - NameRole] = level;
        // A placeholder: reset() sets the real state once the row is complete enough for keyOf().
        row.values[IsOpenedRole - NameRole] = false;
        setItemValues(row);
        m_allRows.append(row);
        if (!child->children().empty())
            appendRows(child, level + 1);
    }
}

QList<AbstractUiDownloadFilesTreeAsListModel::FilesTreeRow> AbstractUiDownloadFilesTreeAsListModel::visibleRows() const
{
    QList<FilesTreeRow> result;
    // Level of the closed folder whose content is being skipped, or -1 for none. With rows at
    // levels 0 (closed folder), 1, 2, 0 the two middle rows are dropped, and the last one ends the
    // skipping because 0 is not above 0.
    int closedLevel = -1;
    for (const FilesTreeRow& row : m_allRows) {
        if (closedLevel >= 0) {
            if (row.level() > closedLevel)
                continue;
            // The row that ends one closed folder is still looked at below, as it may be a closed
            // folder itself.
            closedLevel = -1;
        }
        result.append(row);
        if (row.isFolder() && !row.isOpened())
            closedLevel = row.level();
    }
    return result;
}

void AbstractUiDownloadFilesTreeAsListModel::reset(bool keepIsOpened)
{
    m_tree.reset();
    // The copy is kept because update() compares the next record with it.
    m_info = snapshot();
    if (!m_info.files.isEmpty()) {
        m_tree = Generator::generate(m_info);
        Generator::sort(m_tree, generatorSortBy(m_sortBy), m_sortOrder);
    }
    // Without kept state the top-level folders start open and deeper ones closed. The key must
    // have the form keyOf() gives a folder at level 0, or the lookup below finds nothing.
    if (!keepIsOpened) {
        m_openedFolders.clear();
        if (m_tree) {
            for (const TreePtr& child : m_tree->children()) {
                if (!child->children().empty())
                    m_openedFolders.insert({-1, child->value().name, 0});
            }
        }
    }
    // The entries belong to nodes of the former tree, so they go before a new filter run fills the
    // map. With no filter the shown tree is m_tree itself, which update() tests by comparing the
    // pointers.
    m_filterSources.clear();
    m_shownTree = (!m_tree || m_filterByName.isEmpty()) ? m_tree
                                                        : Generator::filter(m_tree, m_filterByName, m_filterSources);
    m_allRows.clear();
    if (m_shownTree)
        appendRows(m_shownTree, 0);
    for (FilesTreeRow& row : m_allRows)
        row.values[IsOpenedRole - NameRole] = m_openedFolders.contains(keyOf(row));

    // rowCount() and data() read m_rows alone, so the tree and m_allRows could be rebuilt before
    // this. The exchange of m_rows has to lie between the two calls.
    beginResetModel();
    m_rows = visibleRows();
    endResetModel();
}

void AbstractUiDownloadFilesTreeAsListModel::update()
{
    AbstractDownloadPersistentInfo info = snapshot();
    // A tree of another shape has no nodes to match the shown rows, so all is built again with
    // just the top-level folders open.
    if (!Generator::isSameTree(m_info, info)) {
        reset(false);
        return;
    }
    Generator::update(m_tree, info);
    // A filtered tree has nodes of its own and needs the same pass. Neither tree is sorted or
    // filtered again here, so rows keep their places while their values change.
    if (m_shownTree != m_tree)
        Generator::update(m_shownTree, info);
    m_info = std::move(info);
    for (FilesTreeRow& row : m_allRows)
        setItemValues(row);

    // m_rows holds a part of m_allRows in the same order, also while a toggle is still queued. The
    // search for each shown row can therefore go on from the last match, and one pass over both
    // lists is enough.
    qsizetype from = 0;
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        FilesTreeRow& shown = m_rows[i];
        while (from < m_allRows.size() && m_allRows[from].node != shown.node)
            ++from;
        if (from == m_allRows.size())
            break;
        // Naming the changed roles lets a view refresh those bindings alone; an unchanged row
        // sends no signal.
        QList<int> changedRoles;
        for (int k = 0; k < filesTreeRolesCount; ++k) {
            if (shown.values[k] != m_allRows[from].values[k]) {
                shown.values[k] = m_allRows[from].values[k];
                changedRoles.append(NameRole + k);
            }
        }
        if (!changedRoles.isEmpty()) {
            const QModelIndex changed = index(int(i));
            emit dataChanged(changed, changed, changedRoles);
        }
    }
}

bool AbstractUiDownloadFilesTreeAsListModel::sameNodes(const QList<FilesTreeRow>& rows) const
{
    // Compares which nodes are shown and in what order, not their values.
    if (rows.size() != m_rows.size())
        return false;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows[i].node != m_rows[i].node)
            return false;
    }
    return true;
}

void AbstractUiDownloadFilesTreeAsListModel::onItemsIsOpenedChanged()
{
    // Runs queued after setData() and brings m_rows to the wanted list by inserting or removing
    // ranges, so that a view can keep its position and its other delegates. An equal length needs
    // neither walk and is left to the check at the end.
    const QList<FilesTreeRow> wanted = visibleRows();
    if (wanted.size() > m_rows.size()) {
        qsizetype io = 0;
        qsizetype in = 0;
        while (io < m_rows.size() && in < wanted.size()) {
            if (m_rows[io].node == wanted[in].node) {
                ++io;
                ++in;
                continue;
            }
            // Finds the run of new rows before the next shown one. Opening A turns [A, B] into [A,
            // a1, a2, a3, B]: at io = 1 and in = 1 the end is 4, so rows 1 to 3 are inserted and
            // both positions move on to B at 4.
            qsizetype end = in;
            while (end < wanted.size() && wanted[end].node != m_rows[io].node)
                ++end;
            beginInsertRows(QModelIndex(), int(io), int(io + (end - in) - 1));
            // The inserted rows are blank, without any values for data() to index. They have to be
            // filled before endInsertRows() lets a view read them.
            m_rows.insert(io, end - in, FilesTreeRow());
            std::copy(wanted.begin() + in, wanted.begin() + end, m_rows.begin() + io);
            endInsertRows();
            io += end - in;
            in = end;
        }
        // The opened folder was the last shown row, so nothing follows to stop at: [A] to [A, a1,
        // a2] appends rows 1 to 2.
        if (in < wanted.size()) {
            beginInsertRows(QModelIndex(), int(m_rows.size()), int(m_rows.size() + (wanted.size() - in) - 1));
            m_rows.append(wanted.mid(in));
            endInsertRows();
        }
    } else if (wanted.size() < m_rows.size()) {
        qsizetype io = 0;
        qsizetype in = 0;
        while (io < m_rows.size() && in < wanted.size()) {
            if (m_rows[io].node == wanted[in].node) {
                ++io;
                ++in;
                continue;
            }
            // The reverse walk: closing A in [A, a1, a2, B] gives io = 1 and end = 3, so rows 1 to
            // 2 go. B then moves to position 1, which is why io and in stay as they are.
            qsizetype end = io;
            while (end < m_rows.size() && m_rows[end].node != wanted[in].node)
                ++end;
            beginRemoveRows(QModelIndex(), int(io), int(end - 1));
            m_rows.remove(io, end - io);
            endRemoveRows();
        }
        // Rows left after the last wanted one belonged to a closed folder at the end of the list.
        if (io < m_rows.size()) {
            beginRemoveRows(QModelIndex(), int(io), int(m_rows.size() - 1));
            m_rows.remove(io, m_rows.size() - io);
            endRemoveRows();
        }
    }
    // Several folders toggled before this ran can leave a mix the walks above
    // do not express; the rows then start again from the wanted list.
    if (!sameNodes(wanted)) {
        beginResetModel();
        m_rows = wanted;
        endResetModel();
    }
}

void AbstractUiDownloadFilesTreeAsListModel::applyPriority(TreePtr node, int priority, bool onlyUnselected)
{
    const auto changer = m_manager ? m_manager->changer() : nullptr;
    if (!changer || !node)
        return;
    // A node of the filtered tree is exchanged for the one recorded as its source. Without an
    // entry, as when no filter is set, the node stands for itself.
    node = m_filterSources.value(node, node);
    const auto filePriority = static_cast<AbstractDownloadPriority>(priority);
    if (node->children().empty()) {
        const auto& item = node->value();
        // With onlyUnselected a file whose priority is not 0 is skipped, so selecting it again
        // does not overwrite a priority it already has.
        if (item.fileIndex < 0 || (onlyUnselected && item.priority != 0))
            return;
        changer->setFilePriority(item.fileIndex, item.fileIndex, filePriority);
        return;
    }
    QList<int> indexes;
    Generator::fileIndexes(node, onlyUnselected, indexes);
    // Both the removal of duplicates, which compares neighbours, and the search for runs below
    // need ascending order.
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    // Neighbouring indexes go out as one call: 2, 3, 4, 7 becomes the ranges 2 to 4 and 7 to 7.
    for (qsizetype i = 0; i < indexes.size();) {
        qsizetype last = i;
        while (last + 1 < indexes.size() && indexes[last + 1] == indexes[last] + 1)
            ++last;
        changer->setFilePriority(indexes[i], indexes[last], filePriority);
        i = last + 1;
    }
}

void AbstractUiDownloadFilesTreeAsListModel::applyToTopLevelRows(int priority, bool onlyUnselected)
{
    // The nodes are gathered before the first write, so m_rows is not being walked while the
    // changer works. Top-level rows are under no folder, so closed folders do not leave any out.
    QList<TreePtr> topLevel;
    for (const FilesTreeRow& row : std::as_const(m_rows)) {
        if (row.level() == 0)
            topLevel.append(row.node);
    }
    for (const TreePtr& node : std::as_const(topLevel))
        applyPriority(node, priority, onlyUnselected);
}

void AbstractUiDownloadFilesTreeAsListModel::selectAllToDownload()
{
    // Passing true leaves files that are already selected at their own priority.
    applyToTopLevelRows(AbstractDownloadsUi::DownloadPriorityNormal, true);
}

void AbstractUiDownloadFilesTreeAsListModel::selectNoneToDownload()
{
    // Passing false reaches every file, whatever its priority.
    applyToTopLevelRows(AbstractDownloadsUi::DownloadPriorityDontDownload, false);
}

int AbstractUiDownloadFilesTreeAsListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list has no rows below a row; folder depth is told by LevelRole.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant AbstractUiDownloadFilesTreeAsListModel::data(const QModelIndex& index, int role) const
{
    // The role bounds keep role - NameRole within the row's values. Standard roles such as
    // Qt::DisplayRole lie below NameRole and give an empty value.
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size() || role < NameRole
        || role > SelectedForDownloadRole)
        return {};
    return m_rows[index.row()].values[role - NameRole];
}

bool AbstractUiDownloadFilesTreeAsListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return false;
    FilesTreeRow& row = m_rows[index.row()];
    switch (role) {
    case IsOpenedRole: {
        const bool opened = value.toBool();
        if (row.isOpened() == opened)
            return true;
        // The state is kept in three places: the shown row, m_openedFolders, which lasts through a
        // rebuild, and the row in m_allRows, from which visibleRows() works. Missing one would
        // make the folder spring back at a later step.
        row.values[IsOpenedRole - NameRole] = opened;
        const ItemKey key = keyOf(row);
        if (opened)
            m_openedFolders.insert(key);
        else
            m_openedFolders.remove(key);
        for (FilesTreeRow& all : m_allRows) {
            if (all.node == row.node) {
                all.values[IsOpenedRole - NameRole] = opened;
                break;
            }
        }
        emit dataChanged(index, index, {IsOpenedRole});
        // Queued, so rows are inserted or removed after this call has returned and not while a
        // delegate may still be in the middle of its write.
        QMetaObject::invokeMethod(this, &AbstractUiDownloadFilesTreeAsListModel::onItemsIsOpenedChanged,
                                  Qt::QueuedConnection);
        return true;
    }
    case PriorityRole: {
        bool ok = false;
        const int priority = value.toInt(&ok);
        if (!ok)
            return false;
        // True means the value was a number and was handed on. The row shows the new priority when
        // the record has changed.
        applyPriority(row.node, priority, false);
        return true;
    }
    case SelectedForDownloadRole: {
        bool ok = false;
        const int selected = value.toInt(&ok);
        if (!ok)
            return false;
        // Selecting touches unselected files alone, while deselecting reaches all. The partial
        // state results from a folder's files and cannot be written.
        if (selected == AbstractDownloadsUi::FullySelectedForDownload)
            applyPriority(row.node, AbstractDownloadsUi::DownloadPriorityNormal, true);
        else if (selected == AbstractDownloadsUi::IsNotSelectedForDownload)
            applyPriority(row.node, AbstractDownloadsUi::DownloadPriorityDontDownload, false);
        else
            return false;
        return true;
    }
    default:
        return false;
    }
}

Qt::ItemFlags AbstractUiDownloadFilesTreeAsListModel::flags(const QModelIndex& index) const
{
    // The root (an invalid index) stays as the list model has it: no row to edit.
    if (!index.isValid())
        return QAbstractListModel::flags(index);
    return QAbstractListModel::flags(index) | Qt::ItemIsEditable;
}

QHash<int, QByteArray> AbstractUiDownloadFilesTreeAsListModel::roleNames() const
{
    // QML delegates bind to these names, so renaming one breaks them without a compile error.
    return {
        {NameRole, "name"},
        {SizeRole, "size"},
        {SelectedSizeRole, "selectedSize"},
        {ProgressRole, "progress"},
        {PriorityRole, "priority"},
        {ChildrenHasDontDownloadPriorityRole, "childrenHasDontDownloadPriority"},
        {FolderRole, "folder"},
        {LevelRole, "level"},
        {FileIndexRole, "fileIndex"},
        {IsOpenedRole, "isOpened"},
        {SelectedForDownloadRole, "selectedForDownload"},
    };
}
