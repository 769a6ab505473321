/*
 * Fills a user's database with records of finished downloads without downloading anything.
 * e2eStoreLibrary() builds one record for each id from 1 to `count`, hands them to a keeper in
 * memory and lets the engine's SQL serializer write them. Title, size and times follow from the
 * id, so a test can work out what a record holds; the uuid is new each time.
 */
#include "e2elibrary.h"

#include "e2euser.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "qt/db/downloads/abstractdownloadssqlserializer.h"
#include "qt/db/sqldatabasemanager.h"

#include <QDir>
#include <QRecursiveMutex>

QString e2eLibraryTitle(qint64 id)
{
    // Padded to five digits, so id 42 gives "library-00042.bin" and titles sort as their ids do up
    // to 99999.
    return QStringLiteral("library-%1.bin").arg(id, 5, 10, QLatin1Char('0'));
}

AbstractDownloadPersistentInfo e2eLibraryRecord(qint64 id, const QString& folder)
{
    AbstractDownloadPersistentInfo info;
    info.uuid = QUuid::createUuid();
    info.moduleUid = QStringLiteral("downloadsweb");
    info.createdBy = 1;
    info.title = e2eLibraryTitle(id);
    info.source.url = QUrl(QStringLiteral("http://127.0.0.1:9/library/%1").arg(info.title));
    info.destination = {DdtFolder, folder, QByteArray()};
    // One second apart for each id: id 1 is created at 1700000001 and finished at 1700000061.
    info.creationTime = QDateTime::fromSecsSinceEpoch(1700000000 + id, Qt::UTC);
    info.finishedTime = info.creationTime.addSecs(60);
    info.flags = AbstractDownloadPersistentInfo::FlagFinalDownload | AbstractDownloadPersistentInfo::FlagFinished |
                 AbstractDownloadPersistentInfo::FlagFinishedWithNoError;
    AbstractDownloadFileInfo file;
    file.path = info.title;
    file.size = 1000 + id;
    file.sections = {AbstractDownloadFileSection{0, file.size, file.size}};
    info.files = {file};
    info.order = id;
    return info;
}

bool e2eStoreLibrary(const E2eUser& user, qint64 count, bool filesWritten)
{
    // SQLite creates a missing file but not a missing folder.
    QDir().mkpath(user.dataDir());
    auto db = QSharedPointer<SqlDatabaseManager>::create(user.dataDir() + QStringLiteral("/db.sqlite"),
                                                         QStringLiteral("e2elibrary"),
                                                         QSharedPointer<QRecursiveMutex>::create());
    if (!db->openDatabase())
        return false;
    AbstractDownloadsInfosKeeper::InfosHash infos;
    for (qint64 id = 1; id <= count; ++id) {
        AbstractDownloadPersistentInfo info = e2eLibraryRecord(id, user.downloadsDir());
        if (filesWritten)
            info.files[0].flags |= AbstractDownloadFileInfo::FileCreated;
        infos.insert(id, AbstractDownloadsInfosKeeper::InfoPtr::create(info));
    }
    auto keeper = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
    AbstractDownloadsSqlSerializer serializer(keeper, db, nullptr);
    // The keeper must hold the records before save(), which is passed only their ids.
    keeper->reset(infos);
    serializer.save(keeper->ids());
    return true;
}
