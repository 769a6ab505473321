/*
 * Declares a list model that shows a folder tree as indented rows, with folders that open and
 * close. The nodes are shared by two row lists, one complete and one with just the visible rows,
 * and each row caches its values by role. Open folders are remembered by a key that does not
 * depend on the nodes, because a rebuild replaces them. Two single-shot timers gather requests,
 * one for rebuilding and one for following the record.
 */
#pragma once

#include "inet/qt/download/abstractdownloadfileinfotreegenerator.h"
#include "inet/qt/download/abstractdownloadsui.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QVariant>

class AbstractDownloadPersistentInfoManager;
class QTimer;

// A download's files as a folder tree drawn as a flat list: each row a folder
// or a file with its level, open state, sizes, progress, priority and check
// state. Priority and check writes go to the download's info changer; the
// rows follow the record.
class AbstractUiDownloadFilesTreeAsListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(AbstractDownloadsUi::SortBy sortBy READ sortBy WRITE setSortBy NOTIFY sortByChanged)
    Q_PROPERTY(Qt::SortOrder sortOrder READ sortOrder WRITE setSortOrder NOTIFY sortOrderChanged)
    Q_PROPERTY(QString filterByName READ filterByName WRITE setFilterByName NOTIFY filterByNameChanged FINAL)

public:
    // The values must stay consecutive, as role - NameRole is the index into a row's values.
    // data() takes NameRole as the first and SelectedForDownloadRole as the last, so a new role
    // belongs between them.
    enum Role {
        NameRole = Qt::UserRole + 1,
        SizeRole,
        SelectedSizeRole,
        ProgressRole,
        PriorityRole,
        ChildrenHasDontDownloadPriorityRole,
        FolderRole,
        LevelRole,
        FileIndexRole,
        IsOpenedRole,
        SelectedForDownloadRole,
    };

    // A null manager is allowed and gives a model without rows.
    explicit AbstractUiDownloadFilesTreeAsListModel(QSharedPointer<AbstractDownloadPersistentInfoManager> manager,
                                                    QObject* parent = nullptr);
    ~AbstractUiDownloadFilesTreeAsListModel() override;

    AbstractDownloadsUi::SortBy sortBy() const { return m_sortBy; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }
    QString filterByName() const { return m_filterByName; }
    void setSortBy(AbstractDownloadsUi::SortBy sortBy);
    void setSortOrder(Qt::SortOrder sortOrder);
    void setFilterByName(const QString& filter);

    // As a click on the check box of every top-level row.
    Q_INVOKABLE void selectAllToDownload();
    // Unlike selecting, this also overwrites the priority of files that are already selected.
    Q_INVOKABLE void selectNoneToDownload();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void sortByChanged();
    void sortOrderChanged();
    void filterByNameChanged();

private slots:
    void update();
    void onItemsIsOpenedChanged();
    // True restores the folders in m_openedFolders; false forgets them and opens the top level.
    void reset(bool keepIsOpened);

private:
    using Generator = AbstractDownloadFileInfoTreeGenerator;
    using TreePtr = Generator::TreePtr;

    // A row is a copy of values beside its node, so a change to the node shows after
    // setItemValues(). A default-made row has no values, and the accessors below must not be
    // called on it.
    struct FilesTreeRow
    {
        TreePtr node;
        QList<QVariant> values;

        int level() const { return values[LevelRole - NameRole].toInt(); }
        bool isFolder() const { return values[FolderRole - NameRole].toBool(); }
        bool isOpened() const { return values[IsOpenedRole - NameRole].toBool(); }
    };

    // Identity that lasts through a rebuild: a file sets fileIndex and a level of -1, a folder
    // sets name and level and a fileIndex of -1.
    struct ItemKey
    {
        int fileIndex = -1;
        QString name;
        int level = -1;

        bool operator==(const ItemKey&) const = default;
    };
    // QSet needs this, and it has to use the same fields as the comparison.
    friend size_t qHash(const ItemKey& key, size_t seed) { return qHashMulti(seed, key.fileIndex, key.name, key.level); }

    AbstractDownloadPersistentInfo snapshot() const;
    static ItemKey keyOf(const FilesTreeRow& row);
    static void setItemValues(FilesTreeRow& row);
    void appendRows(const TreePtr& node, int level);
    QList<FilesTreeRow> visibleRows() const;
    bool sameNodes(const QList<FilesTreeRow>& rows) const;
    // The node is taken by value because it may be exchanged for its unfiltered source.
    void applyPriority(TreePtr node, int priority, bool onlyUnselected);
    void applyToTopLevelRows(int priority, bool onlyUnselected);

    QSharedPointer<AbstractDownloadPersistentInfoManager> m_manager;
    // The record behind the current rows, against which update() checks the next one.
    AbstractDownloadPersistentInfo m_info;
    TreePtr m_tree;
    // The same pointer as m_tree unless a filter is set.
    TreePtr m_shownTree;
    // Every row of the shown tree, including those in closed folders.
    QList<FilesTreeRow> m_allRows;
    // What the view sees; changed between the model's begin and end calls, apart from single
    // values followed by dataChanged.
    QList<FilesTreeRow> m_rows;
    AbstractDownloadsUi::SortBy m_sortBy = AbstractDownloadsUi::SortByName;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    QTimer* m_resetTimer = nullptr;
    QString m_filterByName;
    QSet<ItemKey> m_openedFolders;
    // Leads from nodes of the filtered tree to their sources; empty without a filter.
    Generator::Copies m_filterSources;
    QTimer* m_updateTimer = nullptr;
};
