/*
 * Opens the current database through the application core, builds the table objects on that one
 * connection manager, and reads which ids, guids and scopes are already taken. The order is core,
 * database, tables, stored values; a refusal or failed opening stops it early and leaves the
 * tables null. With ReadsStoredLater the caller has to run readStored() before using the counters
 * or the two sets. Destruction goes the other way, tables first and core last.
 */
#include "vlt6data.h"

#include <QDateTime>
#include <algorithm>

#include "app/qt/qtqobjectstracker.h"
#include "appsettingsmanager.h"
#include "commonappcorehelper.h"
#include "portableversionmanager.h"
#include "qt/db/downloads/abstractdownloadspreviewsinfossqltable.h"
#include "qt/db/downloads/abstractdownloadsschedulerecordssqltable.h"
#include "qt/db/downloads/abstractdownloadssqltable.h"
#include "qt/db/downloads/abstractdownloadstagssqltable.h"
#include "qt/db/downloads/pathbyfiletypesqltable.h"
#include "qt/db/downloads/pathbyurlhashsqltable.h"
#include "qt/db/downloads/qttagssqltable.h"
#include "qt/db/multithreadedsqldatabasemanager.h"
#include "qt/db/network/qtnetworkpasswordssqltable.h"
#include "qt/db/preview/abstractitemspreviewssqltable.h"
#include "qt/db/qtstoredpasswordsciphers.h"

Vlt6Data::Vlt6Data(QObject* parent) : Vlt6Data(ReadsStoredAtOnce, parent)
{
}

Vlt6Data::Vlt6Data(StoredReads reads, QObject* parent) : QObject(parent)
{
    core = makeTrackedQObject<CommonAppCoreHelper>(QDateTime::currentDateTime(), false, false, false);
    // A data folder the program must not use is not opened at all.
    if (!core->dataFolderRefusal().isEmpty()) {
        // The core is kept even on failure, so it can still be asked for the reason of the
        // refusal.
        m_openFailed = true;
        return;
    }
    bool failed = false;
    // Opening counts as failed on either signal: a false return or the flag passed in.
    if (!core->openDatabase(false, failed) || failed) {
        m_openFailed = true;
        core->releaseDatabaseObjects();
        return;
    }

    const auto mapper = core->portableVersionManager()->pathsMapper();
    const QSharedPointer<AbstractSqlDatabaseManager> database = core->databaseManager();

    downloadsTable = QSharedPointer<AbstractDownloadsSqlTable>::create(database, mapper);
    tagsTable = QSharedPointer<QtTagsSqlTable>::create(database);
    downloadsTagsTable = QSharedPointer<AbstractDownloadsTagsSqlTable>::create(database);
    // The same cipher the main program's password keeper reads these rows with.
    networkPasswordsTable = QSharedPointer<QtNetworkPasswordsSqlTable>::create(
            database, QtStoredPasswordsCiphers::createCipher(core->settingsManager().data(),
                                                             QtStoredPasswordsCiphers::networkPasswordsCipherKey));
    downloadsPreviewsTable = QSharedPointer<AbstractDownloadsPreviewsInfosSqlTable>::create(database);
    previewsTable = QSharedPointer<AbstractItemsPreviewsSqlTable>::create(database);
    scheduleRecordsTable = QSharedPointer<AbstractDownloadsScheduleRecordsSqlTable>::create(database);
    pathByFileTypeTable = QSharedPointer<PathByFileTypeSqlTable>::create(database, mapper);
    pathByUrlHashTable = QSharedPointer<PathByUrlHashSqlTable>::create(database, mapper);
    if (reads == ReadsStoredAtOnce)
        readStored();
}

void Vlt6Data::readStored()
{
    // After a failed opening the tables are null and can't be read. A second call must do nothing
    // either: a fresh counter would repeat ids already taken from the first one.
    if (m_openFailed || nextDownloadId)
        return;
    // Only the ids and the torrents' guids are needed: whole records of a large
    // library took seconds at every first start, and their load repairs rows.
    qint64 maxDownloadId = 0;
    for (const AbstractDownloadsSqlTable::RowKey& row : downloadsTable->loadKeys()) {
        maxDownloadId = std::max(maxDownloadId, row.id);
        // Guids are kept in lower case, so a lookup in this set must lower its own guid first.
        if (row.moduleUid == QLatin1String("downloadstorrent"))
            existingTorrentGuids.insert(row.guid.toLower());
    }
    // The counter starts one above the highest stored id: 41 gives 42, and an empty table gives 1.
    nextDownloadId = QSharedPointer<std::atomic<qint64>>::create(maxDownloadId + 1);

    const auto passwords = networkPasswordsTable->readAll();
    // Only the scopes are kept as a member; the records read with them go away with the local
    // result.
    for (auto it = passwords.cbegin(); it != passwords.cend(); ++it)
        storedPasswordScopes.insert(it.key());

    qint64 maxPreviewId = 0;
    for (qint64 id : previewsTable->ids())
        maxPreviewId = std::max(maxPreviewId, id);
    // Preview ids follow the same rule but count separately from download ids.
    nextPreviewId = QSharedPointer<std::atomic<qint64>>::create(maxPreviewId + 1);
}

Vlt6Data::~Vlt6Data()
{
    // The tables go before the core that closes their database.
    pathByUrlHashTable.reset();
    pathByFileTypeTable.reset();
    scheduleRecordsTable.reset();
    previewsTable.reset();
    downloadsPreviewsTable.reset();
    networkPasswordsTable.reset();
    downloadsTagsTable.reset();
    tagsTable.reset();
    downloadsTable.reset();
    // Each reset drops only this object's reference. A table pointer copied elsewhere would keep
    // its table alive beyond this point.
    core.reset();
}
