#pragma once

#include "app/qt/abstracterror.h"
#include "inet/qt/download/abstractdownloadpersistentinfo.h"
#include "qt/preview/abstractitempreview.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QUuid>
#include <QVariantHash>
#include <QVariantList>
#include <atomic>
#include <memory>

class AbstractDownloadsInfosKeeper;
class AbstractDownloadsPreviewsInfosKeeper;
class AbstractItemsPreviewsKeeper;
class DownloadsUuidsManager;
class PortablePathsMapper;
class QReadLocker;

// Writes the user's downloads to a file, as the exchange file that another
// installation imports, as a list of URLs or as a CSV table, and imports an
// exchange file. Works on the engine's keepers directly; every call is
// synchronous, from any thread, and returns code 0 on success.
class AppDownloadsExportImport : public QObject
{
    Q_OBJECT
public:
    using IdCounter = std::atomic<qint64>;

    static constexpr int FormatVersion = 2;

    // The paths mapper may be null: imported paths are then taken as they are.
    AppDownloadsExportImport(QSharedPointer<IdCounter> nextDownloadId,
                             QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper,
                             QSharedPointer<DownloadsUuidsManager> uuidsManager,
                             QSharedPointer<AbstractDownloadsPreviewsInfosKeeper> previewsInfosKeeper,
                             QSharedPointer<AbstractItemsPreviewsKeeper> itemsPreviewsKeeper,
                             QSharedPointer<const PortablePathsMapper> pathsMapper = {}, QObject* parent = nullptr);
    ~AppDownloadsExportImport() override;

    // An empty id list means all downloads.
    AbstractError exportDownloads(const QList<qint64>& ids, bool finishedOnly, const QString& file);
    AbstractError exportDownloadsAsListOfUrls(const QList<qint64>& ids, bool finishedOnly, const QString& file);
    // `fields` is a mask of AbstractDownloadsUi::DownloadExportField.
    AbstractError exportDownloadsToCsv(const QList<qint64>& ids, int fields, bool finishedOnly, const QString& file);
    AbstractError importDownloads(const QString& file);

    // A record that may come from another installation: its folder must be
    // absolute and its files must stay inside it.
    static bool hasSafePaths(const AbstractDownloadPersistentInfo& info);
    static AbstractDownloadPersistentInfo withoutLinkPasswords(const AbstractDownloadPersistentInfo& info);

private:
    struct ParsedPreview
    {
        AbstractItemPreview large;
        AbstractItemPreview small;
        bool smallIsLarge = false;
        int flags = 0;
    };
    struct ParsedDownloads
    {
        QList<qint64> ids;
        QList<AbstractDownloadPersistentInfo> infos;
        QList<ParsedPreview> previews;
        QSet<QUuid> seenUuids;
    };

    QList<qint64> selectNoLock(const QList<qint64>& ids, bool finishedOnly, bool createdByFilter,
                               bool sameParentFilter) const;
    // The URL list and CSV take child downloads too.
    QList<AbstractDownloadPersistentInfo> copyOfSelected(const QList<qint64>& ids, bool finishedOnly) const;
    QVariantHash entryNoLock(qint64 id, bool finishedOnly, QSet<qint64>& visited) const;
    QVariantHash previewEntry(qint64 id) const;
    void sortByOrderNoLock(QList<qint64>& ids) const;

    AbstractError importVersion1(const QVariantHash& file);
    AbstractError importVersion2(const QVariantHash& file);
    void parseEntries(const QVariantList& items, int parentIndex, ParsedDownloads& parsed, int depth);
    bool prepareImported(AbstractDownloadPersistentInfo& info) const;
    void storePreviews(const ParsedDownloads& parsed);
    // The next id of the shared counter, which also becomes the record's order.
    qint64 giveNewId(AbstractDownloadPersistentInfo& info);

    QSharedPointer<IdCounter> m_nextDownloadId;
    QSharedPointer<AbstractDownloadsInfosKeeper> m_infosKeeper;
    QSharedPointer<DownloadsUuidsManager> m_uuidsManager;
    QSharedPointer<AbstractDownloadsPreviewsInfosKeeper> m_previewsInfosKeeper;
    QSharedPointer<AbstractItemsPreviewsKeeper> m_itemsPreviewsKeeper;
    QSharedPointer<const PortablePathsMapper> m_pathsMapper;
};
