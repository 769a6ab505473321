/*
 * Loads a downloads table into DownloadInfo records keyed by row id, joining in the video requests
 * kept in a second table. The constructor prepares the optional video provider, creates the table
 * if absent and then adds missing columns, so that downloads() meets an up-to-date layout. Cells
 * are looked up by name, because an upgraded table has its added columns at the end while a new
 * one has them in the order of the CREATE statement.
 */
#include "downloadsprovider.h"

#include <QSqlRecord>

#include "dbprovider.h"
#include "videoinforequestsprovider.h"
#include "vlt5rowid.h"

namespace {

// The %1 takes the table name. Each entry of AddedColumns must also appear here, or a new table
// would need an ALTER right after its creation.
const char* const DownloadsTableStatement =
    "CREATE TABLE IF NOT EXISTS %1 (id INTEGER PRIMARY KEY, type INTEGER, state INTEGER, name TEXT, createdDate "
    "INTEGER, contentLength INTEGER, url TEXT, redirectedUrl TEXT, cookies BLOB, redirectedCookies BLOB, filePath "
    "TEXT, storageRootPath TEXT, comment TEXT, hash TEXT, lastError TEXT, acceptRanges INTEGER, seedingEnabled "
    "BOOLEAN, tags TEXT, appliedExtension TEXT, hidden BOOLEAN, priority INTEGER, postData TEXT, "
    "completedNotificationState INTEGER, completedDate INTEGER, batchDownloadId INTEGER,hadFilesEver "
    "BOOLEAN,lastModifiedDate INTEGER,lastModifiedDateFinal BOOLEAN,addDateToFileName BOOLEAN,originalName "
    "TEXT,httpReferer TEXT,httpUserAgent TEXT,pauseReason INTEGER,filesSelectRule TEXT)";

struct AddedColumn
{
    const char* name;
    const char* type;
    // With pauseReason the 1 becomes "DEFAULT 1", so rows written before the column existed read 1
    // instead of NULL.
    int defaultValue;  // -1: none
};

// The columns later versions added, in the order they came.
const AddedColumn AddedColumns[] = {
    {"postData", "TEXT", -1},          {"completedNotificationState", "INTEGER", 0},
    {"batchDownloadId", "INTEGER", -1}, {"hadFilesEver", "BOOLEAN", -1},
    {"lastModifiedDate", "INTEGER", -1}, {"lastModifiedDateFinal", "BOOLEAN", -1},
    {"addDateToFileName", "BOOLEAN", -1}, {"originalName", "TEXT", -1},
    {"httpReferer", "TEXT", -1},       {"httpUserAgent", "TEXT", -1},
    {"storageRootPath", "TEXT", -1},   {"pauseReason", "INTEGER", 1},
    {"filesSelectRule", "TEXT", -1},
};

// Empty parts are dropped and a part that is no number becomes 0: "3,,7" gives 3 and 7, "3,x"
// gives 3 and 0.
QList<qint32> tagsFromText(const QString& text)
{
    QList<qint32> tags;
    const auto parts = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    tags.reserve(parts.size());
    for (const QString& part : parts)
        tags.append(part.toInt(nullptr, 10));
    return tags;
}

} // namespace

DownloadsProvider::DownloadsProvider(DBProvider* provider, const QString& tableName, const QString& videoTableName)
    : m_provider(provider), m_tableName(tableName)
{
    // An empty name leaves m_videoRequests null, and downloads() then works without video data.
    if (!videoTableName.isEmpty())
        m_videoRequests = std::make_unique<VideoInfoRequestsProvider>(provider, videoTableName);
    m_provider->createQuery(QString::fromLatin1(DownloadsTableStatement).arg(m_tableName)).exec();
    addMissingColumns();
}

// Defined here because the header only forward-declares VideoInfoRequestsProvider, and unique_ptr
// needs the complete type to delete it.
DownloadsProvider::~DownloadsProvider() = default;

void DownloadsProvider::addMissingColumns()
{
    // If the table's columns cannot be read, this set is empty and every column is tried; SQLite
    // refuses those already there.
    const auto existing = m_provider->tableColumns(m_tableName);
    for (const AddedColumn& column : AddedColumns) {
        const QString name = QLatin1String(column.name);
        if (existing.count(name))
            continue;
        m_provider->addColumn(m_tableName, name, QLatin1String(column.type),
                              column.defaultValue < 0 ? QVariant() : QVariant(column.defaultValue));
    }
}

QHash<qint64, DownloadInfo> DownloadsProvider::downloads()
{
    QHash<qint64, DownloadInfo> result;
    QMap<qint64, VideoInfoRequest> videoRequests;
    // Loaded once before the loop, so video rows need only a lookup by id instead of a query each.
    if (m_videoRequests)
        videoRequests = m_videoRequests->load();
    QSqlQuery query = m_provider->createQuery(QStringLiteral("SELECT * FROM %1").arg(m_tableName));
    if (!query.exec())
        return result;
    const QSqlRecord record = query.record();
    // Gives an invalid QVariant for a column the table lacks, which then converts to 0, false or
    // an empty string below.
    const auto column = [&](const char* name) {
        const int index = record.indexOf(QLatin1String(name));
        return index < 0 ? QVariant() : query.value(index);
    };
    const auto date = [&](const char* name) { return QDateTime::fromMSecsSinceEpoch(column(name).toLongLong()); };
    while (query.next()) {
        const auto id = vlt5RowId(column("id"));
        // A row without a usable id is skipped, as the id is both the result key and the link to
        // the video request.
        if (!id)
            continue;
        DownloadInfo info;
        info.type = column("type").toInt();
        info.state = column("state").toInt();
        info.name = column("name").toString();
        info.originalName = column("originalName").toString();
        info.createdDate = date("createdDate");
        info.completedDate = date("completedDate");
        const qint64 lastModified = column("lastModifiedDate").toLongLong();
        // Zero, which NULL also converts to, means no date: lastModifiedDate then stays invalid
        // instead of becoming 1970, and its final flag stays false.
        if (lastModified != 0) {
            info.lastModifiedDate = QDateTime::fromMSecsSinceEpoch(lastModified);
            info.lastModifiedDateFinal = column("lastModifiedDateFinal").toBool();
        }
        info.addDateToFileName = column("addDateToFileName").toBool();
        // Negative state codes are passed in unchanged; ContentLength itself tells them from real
        // lengths.
        info.contentLength = ContentLength(column("contentLength").toLongLong());
        info.url = QUrl(column("url").toString(), QUrl::TolerantMode);
        info.redirectedUrl = QUrl(column("redirectedUrl").toString(), QUrl::TolerantMode);
        info.cookies = QNetworkCookie::parseCookies(column("cookies").toByteArray());
        info.redirectedCookies = QNetworkCookie::parseCookies(column("redirectedCookies").toByteArray());
        info.filePath = column("filePath").toString();
        info.storageRootPath = column("storageRootPath").toString();
        info.lastError = column("lastError").toString();
        info.tags = tagsFromText(column("tags").toString());
        info.hidden = column("hidden").toBool();
        info.postData = column("postData").toString();
        info.completedNotificationState = column("completedNotificationState").toInt();
        info.batchDownloadId = column("batchDownloadId").toInt();
        info.hadFilesEver = column("hadFilesEver").toBool();
        info.pauseReason = column("pauseReason").toInt();
        info.filesSelectRule = column("filesSelectRule").toString();
        // Checked before conversion, since toInt() would turn NULL into 0 and overwrite the
        // initial priority of 2.
        const QVariant priority = column("priority");
        if (!priority.isNull())
            info.priority = priority.toInt();
        info.httpFileInfo.acceptRanges = column("acceptRanges").toInt();
        info.torrentInfo.comment = column("comment").toString();
        info.torrentInfo.hash = column("hash").toString();
        info.torrentInfo.seedingEnabled = column("seedingEnabled").toBool();
        info.httpFileInfo.httpReferer = column("httpReferer").toString();
        info.httpFileInfo.httpUserAgent = column("httpUserAgent").toString();
        // Type 3 marks the rows that have a video request under the same id. If none was loaded,
        // value() returns a default-constructed one.
        if (info.type == 3)
            info.videoInfo = videoRequests.value(*id);
        result.insert(*id, info);
    }
    return result;
}
