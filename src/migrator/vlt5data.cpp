/*
 * Finds the old data folder, checks its database and loads it into the public members. The
 * constructor checks in steps, the file, the connection, then the version, and the first failure
 * sets one flag and returns, leaving later members empty or null. After that come the settings,
 * and the rest through readAll unless only settings are wanted. The readers share the one
 * connection in dbProvider, which is why the destructor releases it last.
 */
#include "vlt5data.h"

#include <QFileInfo>
#include <QSqlQuery>
#include <QStandardPaths>
#include <algorithm>

#include "app/qt/qtqobjectstracker.h"
#include "apppartialdownloadfilenamemodifier.h"
#include "defstgsbyurlprovider.h"
#include "folderbycontenttypeprovider.h"
#include "foldershistoryprovider.h"
#include "downloadsprovider.h"
#include "settingsmgr.h"
#include "settingsprovider.h"
#include "singlethreadeddbprovider.h"
#include "torrentsprovider.h"
#include "torrentssessionsprovider.h"
#include "videoinforequestsprovider.h"

namespace {

// The second part as it is when it starts with "/", else one "/" between.
QString joinDataPath(const QString& first, const QString& second)
{
    // An absolute second part is still appended, not put in place of the first: "/d" and "/a" give
    // "/d/a". An empty first part gives the second alone.
    if (second.startsWith(QLatin1Char('/')) || first.isEmpty() || first.endsWith(QLatin1Char('/')))
        return first + second;
    return first + QLatin1Char('/') + second;
}

} // namespace

QString Vlt5Data::dataFolder()
{
    return joinDataPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
                        QStringLiteral("Veltrane"));
}

Vlt5Data::Vlt5Data(bool settingsOnly, QObject* parent) : QObject(parent)
{
    const QString folder = dataFolder();
    // Both folders are set before the checks, so they are usable even when the database is
    // missing.
    previewsDir = QDir(joinDataPath(folder, QStringLiteral("previewcache")));
    updatesDir = QDir(joinDataPath(folder, QStringLiteral("updates")));
    const QString databasePath = joinDataPath(folder, QStringLiteral("vlt.sqlite"));
    // Checked before connecting, because SQLite by default creates a missing file and the absence
    // would go unnoticed.
    if (!QFileInfo::exists(databasePath)) {
        databaseMissing = true;
        return;
    }
    dbProvider = QSharedPointer<SingleThreadedDBProvider>::create(databasePath, QStringLiteral("VLTDatabaseConnection"));
    if (!dbProvider->isOpen()) {
        databaseInvalid = true;
        return;
    }
    {
        // The block ends the query, so this select is no longer open when the readers change the
        // schema.
        QSqlQuery query = dbProvider->createQuery(QStringLiteral("SELECT * FROM %1").arg(QStringLiteral("dbversion")));
        // A missing version table and one without rows both count as invalid.
        if (!query.exec() || !query.next()) {
            databaseInvalid = true;
            return;
        }
        // Only the first row counts. NULL or text that is not a number gives 0, which falls under
        // too old below.
        const uint version = query.value(QStringLiteral("version")).toUInt();
        if (version < SupportedVersion) {
            databaseTooOld = true;
            return;
        }
        // Version 13 is too old, 15 is invalid, and only 14 goes on.
        if (version > SupportedVersion) {
            databaseInvalid = true;
            return;
        }
    }
    settingsMgr = makeTrackedQObject<SettingsMgr>(QSharedPointer<SettingsProvider>::create(dbProvider.data()));
    // In this mode partialFileNameModifiers stays null and the containers stay empty, while
    // isValid is still true.
    if (settingsOnly)
        return;
    readAll();
}

// Members are destroyed in reverse order of declaration, so dbProvider, declared last, would go
// first without these explicit calls.
Vlt5Data::~Vlt5Data()
{
    // The readers' results first, the connection last.
    settingsMgr.reset();
    partialFileNameModifiers.reset();
    downloadInfos.clear();
    infoRequests.clear();
    torrents.clear();
    dbProvider.reset();
}

// Needs settingsMgr and an open connection. Most readers are temporaries whose results alone are
// kept.
void Vlt5Data::readAll()
{
    DBProvider* provider = dbProvider.data();
    partialFileNameModifiers = makeTrackedQObject<AppPartialDownloadFileNameModifier>(settingsMgr.data());
    const auto defaultModifier = partialFileNameModifiers->defaultModifier();

    downloadInfos = DownloadsProvider(provider, QStringLiteral("downloads"), QStringLiteral("videorequests")).downloads();
    {
        SectionsProvider sections(provider);
        for (auto it = downloadInfos.begin(); it != downloadInfos.end(); ++it) {
            DownloadInfo& info = it.value();
            info.setPartialFileNameModifier(defaultModifier);
            // Sections matter only for an unfinished download: 1024 of 1024 bytes skips them,
            // while an unknown length never counts as complete.
            const bool complete = info.contentLength.isKnown() && info.contentLength.value() == info.downloadedBytes;
            if (info.type == 0 && !complete) {
                auto list = sections.sections(it.key());
                // A download without sections gets no entry, so a lookup must allow for a missing
                // key.
                if (!list.isEmpty())
                    downloadsSections.insert(it.key(), list);
            }
            // Zero means that the download belongs to no batch.
            if (info.batchDownloadId != 0)
                batchChildren[info.batchDownloadId].append({Vlt5BatchChild::Downloads, it.key()});
        }
    }
    // Must follow the loop above, because appending in this order puts downloads before
    // information requests in each batch.
    infoRequests = DownloadsProvider(provider, QStringLiteral("inforequests"), QStringLiteral("inforequests_videorequests"))
                       .downloads();
    for (auto it = infoRequests.begin(); it != infoRequests.end(); ++it) {
        it.value().setPartialFileNameModifier(defaultModifier);
        if (it.value().batchDownloadId != 0)
            batchChildren[it.value().batchDownloadId].append({Vlt5BatchChild::InfoRequests, it.key()});
    }
    videoInfoRequests = VideoInfoRequestsProvider(provider, QStringLiteral("videorequests")).load();
    // Uses the modifiers created at the top, so it cannot move above them.
    torrents = TorrentsProvider(provider, partialFileNameModifiers).load();
    torrentsSessionState = TorrentsSessionsProvider(provider).loadState();
    batchDownloadInfos = BatchDownloadsProvider(provider).batchDownloads();
    authCredentials = AuthCredentialsProvider(provider).credentials();
    {
        const auto byUrl = DefStgsByUrlProvider(provider).foldersByUrl();
        urlFolderPairs.reserve(byUrl.size());
        for (auto it = byUrl.cbegin(); it != byUrl.cend(); ++it)
            urlFolderPairs.append({it.key(), it.value()});
    }
    downloadsSchedules = DownloadsScheduleProvider(provider).schedules();
    contentTypeFolders = FolderByContentTypeProvider(provider).foldersByContentType();
    {
        auto history = FoldersHistoryProvider(provider).foldersHistory();
        // Oldest first: dates 9 and 5 put the folder dated 5 in front. The order of equal dates is
        // not defined, as std::sort is not stable.
        std::sort(history.begin(), history.end(), [](const FolderHistoryItem& a, const FolderHistoryItem& b) {
            return a.creationDate < b.creationDate;
        });
        folderHistory.reserve(history.size());
        // The dates serve only for sorting and are dropped here.
        for (const FolderHistoryItem& item : history)
            folderHistory.append(item.folder);
    }
    tagInfos = TagsProvider(provider).load();
    streamFormatInfos = QSharedPointer<QHash<QString, StreamFormatInfo>>::create(streamFormatInfoByCode());
}
