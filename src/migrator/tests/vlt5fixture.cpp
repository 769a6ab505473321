/*
 * Builds SQLite files table by table and row by row, so that readers of such databases have input
 * with known contents. Each object holds one connection from constructor to destructor, and its
 * non-static helpers run their statements on it. Tables must come before rows: an insert into a
 * missing table fails, and setSetting does not report that. The version table is the exception, as
 * setVersion creates it itself. writeSample runs the whole sequence on its own object and links
 * rows of different tables through shared ids and hashes.
 */
#include "vlt5fixture.h"

#include <QBuffer>
#include <QImage>
#include <QSqlQuery>
#include <QUuid>

// The %1 takes the table name, so that downloads and information requests get the same 34 columns.
// IF NOT EXISTS leaves an existing table as it is: after createEarlyDownloadsSchema this statement
// adds no columns.
const char* const Vlt5Fixture::DownloadsStatement =
    "CREATE TABLE IF NOT EXISTS %1 (id INTEGER PRIMARY KEY, type INTEGER, state INTEGER, name TEXT, createdDate "
    "INTEGER, contentLength INTEGER, url TEXT, redirectedUrl TEXT, cookies BLOB, redirectedCookies BLOB, filePath "
    "TEXT, storageRootPath TEXT, comment TEXT, hash TEXT, lastError TEXT, acceptRanges INTEGER, seedingEnabled "
    "BOOLEAN, tags TEXT, appliedExtension TEXT, hidden BOOLEAN, priority INTEGER, postData TEXT, "
    "completedNotificationState INTEGER, completedDate INTEGER, batchDownloadId INTEGER,hadFilesEver "
    "BOOLEAN,lastModifiedDate INTEGER,lastModifiedDateFinal BOOLEAN,addDateToFileName BOOLEAN,originalName "
    "TEXT,httpReferer TEXT,httpUserAgent TEXT,pauseReason INTEGER,filesSelectRule TEXT)";

// The random part keeps connection names apart. Qt replaces a connection when another is added
// under the same name, so two fixtures alive at once would otherwise disturb each other.
Vlt5Fixture::Vlt5Fixture(const QString& path)
    : m_connection(QStringLiteral("vlt5fixture-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    m_db.setDatabaseName(path);
    // SQLite creates a missing file, while an existing one keeps its tables and rows. The result
    // is not returned from here; callers ask isOpen.
    m_db.open();
}

Vlt5Fixture::~Vlt5Fixture()
{
    m_db.close();
    // The member must let go of the connection before removeDatabase, because Qt warns about a
    // connection that is still in use and leaves its queries without a working database.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connection);
}

bool Vlt5Fixture::exec(const QString& statement)
{
    QSqlQuery query(m_db);
    return query.exec(statement);
}

// Builds the statement from the hash: id and type for "downloads" give "INSERT OR REPLACE INTO
// downloads (id,type) VALUES (?,?)", in whatever order the hash yields. Only values can be bound,
// so table and column names go into the text unquoted. A row with the same primary or unique key
// is replaced, columns left out become NULL, and an empty hash fails in prepare.
bool Vlt5Fixture::insert(const QString& table, const QVariantHash& columns)
{
    QStringList names;
    QStringList marks;
    for (auto it = columns.cbegin(); it != columns.cend(); ++it) {
        names.append(it.key());
        marks.append(QStringLiteral("?"));
    }
    QSqlQuery query(m_db);
    // The three-string arg fills all places in one pass, so a "%" followed by a digit in a name is
    // not taken for a place.
    if (!query.prepare(QStringLiteral("INSERT OR REPLACE INTO %1 (%2) VALUES (%3)")
                           .arg(table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')))))
        return false;
    // The unchanged hash is walked in the same order as above, which is what pairs each value with
    // its column.
    for (auto it = columns.cbegin(); it != columns.cend(); ++it)
        query.addBindValue(it.value());
    return query.exec();
}

void Vlt5Fixture::setVersion(const QVariant& version)
{
    exec(QStringLiteral("CREATE TABLE IF NOT EXISTS dbversion (version INTEGER)"));
    // Clearing first keeps the table at one row at most, however often the version is set.
    exec(QStringLiteral("DELETE FROM dbversion"));
    // A QVariant allows versions that are not numbers: SQLite keeps the text "x" as text even in
    // an INTEGER column.
    if (version.isValid())
        insert(QStringLiteral("dbversion"), {{QStringLiteral("version"), version}});
}

// Leaves out "dbversion", so a database made by this call alone has no version at all.
void Vlt5Fixture::createSchema()
{
    const QStringList statements{
        QString::fromLatin1(DownloadsStatement).arg(QStringLiteral("downloads")),
        QString::fromLatin1(DownloadsStatement).arg(QStringLiteral("inforequests")),
        QStringLiteral("CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS tags (id INTEGER PRIMARY KEY, title TEXT, color INTEGER)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS videorequests (id INTEGER PRIMARY KEY, type INTEGER, audioId "
                       "INTEGER, videoId INTEGER, audioFormat TEXT, videoFormat TEXT)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS inforequests_videorequests (id INTEGER PRIMARY KEY, type INTEGER, "
                       "audioId INTEGER, videoId INTEGER, audioFormat TEXT, videoFormat TEXT)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS auth_credentials (host TEXT NOT NULL, realm TEXT, username TEXT, "
                       "password TEXT, PRIMARY KEY (host, realm))"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS auth_credentials_downloads (downloadId INTEGER PRIMARY KEY, "
                       "username TEXT, password TEXT)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS BatchDownloads (Id INTEGER PRIMARY KEY, Name TEXT, Url TEXT, "
                       "Folder TEXT, Comment TEXT, CreationDate INTEGER, MaxRunningDownloads INTEGER)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS DefStgsByUrl (Url TEXT PRIMARY KEY, DownloadFolder TEXT)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS FolderByContentType (ContentType INTEGER PRIMARY KEY, Folder TEXT)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS folders_history (folder TEXT UNIQUE NOT NULL, creationDate "
                       "INTEGER NOT NULL)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS downloads_schedule (id INTEGER PRIMARY KEY, task TEXT, taskAction "
                       "TEXT)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS sections (downloadId INTEGER NOT NULL, offset INTEGER NOT NULL, "
                       "length INTEGER NOT NULL, PRIMARY KEY (downloadId, offset))"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS Torrents (Hash TEXT PRIMARY KEY, Torrent BLOB, MagnetUri TEXT, "
                       "HasMissingFiles TEXT, SavePath TEXT, Seed BOOLEAN, ResumeData BLOB, IncompFilesAddExt TEXT)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS TorrentsSessions (Id TEXT PRIMARY KEY, State BLOB)"),
    };
    // Results are dropped here; a table that could not be created shows up later, when an insert
    // into it returns false.
    for (const QString& statement : statements)
        exec(statement);
}

// Works for either table name. Call it before createSchema if both are used, since the first
// CREATE for a name decides its columns.
void Vlt5Fixture::createEarlyDownloadsSchema(const QString& table)
{
    exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (id INTEGER PRIMARY KEY, type INTEGER, state INTEGER, name "
                        "TEXT, createdDate INTEGER, contentLength INTEGER, url TEXT, redirectedUrl TEXT, cookies BLOB, "
                        "redirectedCookies BLOB, filePath TEXT, comment TEXT, hash TEXT, lastError TEXT, acceptRanges "
                        "INTEGER, seedingEnabled BOOLEAN, tags TEXT, appliedExtension TEXT, hidden BOOLEAN, priority "
                        "INTEGER, completedDate INTEGER)")
             .arg(table));
}

// The key is the primary key, so setting it again replaces the value. The TEXT column turns
// numbers into text.
void Vlt5Fixture::setSetting(const QString& key, const QVariant& value)
{
    insert(QStringLiteral("settings"), {{QStringLiteral("key"), key}, {QStringLiteral("value"), value}});
}

QByteArray Vlt5Fixture::png(int width, int height)
{
    // A width or height of zero gives a null image, which save refuses, so the result is then an
    // empty array.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Running it again on the same path gives the same rows instead of more: the version table is
// cleared and each other table filled here has a primary or unique key for the replace to act on.
bool Vlt5Fixture::writeSample(const QString& path)
{
    Vlt5Fixture db(path);
    if (!db.isOpen())
        return false;
    db.createSchema();
    // Equals Vlt5Data::SupportedVersion; any other number makes that reader stop before the rows.
    db.setVersion(14);
    db.setSetting(QStringLiteral("ExpectingUpdateToVersion"), QStringLiteral("6.36.0.7128"));
    db.setSetting(QStringLiteral("HttpProxyPassword"), QStringLiteral("secret"));
    db.setSetting(QStringLiteral("AdditionalExtension"), QStringLiteral(".part"));
    db.setSetting(QStringLiteral("NoSuchSetting"), QStringLiteral("filed under unknown"));
    db.setSetting(QStringLiteral("ViewState"), QStringLiteral(R"({"settings":{"chooseTheme":true},"downloads":{"deleteDialogChoice":2}})"));
    // Fills a row with common values derived from the id, then lays the given columns over them.
    // Id 1 gives the name "file1.zip" and a path ending in "file1.zip.part", whose ending matches
    // the AdditionalExtension setting above.
    const auto download = [&](const QString& table, qint64 id, int type, const QVariantHash& more) {
        QVariantHash row{{QStringLiteral("id"), id},
                         {QStringLiteral("type"), type},
                         {QStringLiteral("state"), 2},
                         {QStringLiteral("name"), QStringLiteral("file%1.zip").arg(id)},
                         {QStringLiteral("createdDate"), qint64(1600000000000)},
                         {QStringLiteral("contentLength"), qint64(-1)},
                         {QStringLiteral("url"), QStringLiteral("http://127.0.0.1/file%1.zip").arg(id)},
                         {QStringLiteral("cookies"), QByteArray("a=b; Path=/\nc=d; Domain=127.0.0.1")},
                         {QStringLiteral("filePath"), QStringLiteral("/tmp/file%1.zip.part").arg(id)},
                         {QStringLiteral("tags"), QStringLiteral(",1,2,")},
                         {QStringLiteral("priority"), 3}};
        // Inserting an existing key overwrites it, so a column in "more" wins over the common
        // value.
        for (auto it = more.cbegin(); it != more.cend(); ++it)
            row.insert(it.key(), it.value());
        return db.insert(table, row);
    };
    // Batch 7 is inserted further down; the tables declare no foreign keys, so the order of the
    // rows is free.
    bool ok = download(QStringLiteral("downloads"), 1, 0, {{QStringLiteral("batchDownloadId"), 7}});
    // The hash ties this download to the "Torrents" row below. The &= does not short-circuit, so
    // later rows are still written after one has failed.
    ok &= download(QStringLiteral("downloads"), 2, 1, {{QStringLiteral("hash"), QStringLiteral("abcdef")}});
    ok &= download(QStringLiteral("downloads"), 3, 3, {});
    // Shares id 1 and batch 7 with the first download, so Vlt5Data lists two children for batch 7
    // that differ only in their table.
    ok &= download(QStringLiteral("inforequests"), 1, 0, {{QStringLiteral("batchDownloadId"), 7}});
    // Belongs to download 3 by id. Type 0 makes both stream ids survive a copy of
    // VideoInfoRequest, so 5 and 6 are both loaded.
    ok &= db.insert(QStringLiteral("videorequests"),
                    {{QStringLiteral("id"), 3}, {QStringLiteral("type"), 0}, {QStringLiteral("audioId"), 5},
                     {QStringLiteral("videoId"), 6}, {QStringLiteral("audioFormat"), QStringLiteral("140")},
                     {QStringLiteral("videoFormat"), QStringLiteral("137")}});
    // Belongs to download 1, because Vlt5Data asks for sections only where the type is 0.
    ok &= db.insert(QStringLiteral("sections"), {{QStringLiteral("downloadId"), 1}, {QStringLiteral("offset"), 0},
                                                 {QStringLiteral("length"), 1024}});
    ok &= db.insert(QStringLiteral("tags"), {{QStringLiteral("id"), 1}, {QStringLiteral("title"), QStringLiteral("work")},
                                             {QStringLiteral("color"), 0xFF8000}});
    // The password is stored as Base64 text of its bytes. The letter outside ASCII takes two bytes
    // in UTF-8, so eight letters make nine bytes and twelve characters without padding.
    ok &= db.insert(QStringLiteral("auth_credentials"),
                    {{QStringLiteral("host"), QStringLiteral("127.0.0.1")}, {QStringLiteral("realm"), QStringLiteral("r")},
                     {QStringLiteral("username"), QStringLiteral("user")},
                     {QStringLiteral("password"), QString::fromLatin1(QByteArray("pässword").toBase64())}});
    ok &= db.insert(QStringLiteral("BatchDownloads"),
                    {{QStringLiteral("Id"), 7}, {QStringLiteral("Name"), QStringLiteral("batch")},
                     {QStringLiteral("Url"), QStringLiteral("http://127.0.0.1/[1-3].zip")},
                     {QStringLiteral("Folder"), QStringLiteral("/tmp")}, {QStringLiteral("CreationDate"), qint64(1600000000000)},
                     {QStringLiteral("MaxRunningDownloads"), 2}});
    ok &= db.insert(QStringLiteral("DefStgsByUrl"), {{QStringLiteral("Url"), QStringLiteral("127.0.0.1")},
                                                     {QStringLiteral("DownloadFolder"), QStringLiteral("/tmp/a")}});
    ok &= db.insert(QStringLiteral("FolderByContentType"),
                    {{QStringLiteral("ContentType"), 1}, {QStringLiteral("Folder"), QStringLiteral("/tmp/video")}});
    // Both columns are NOT NULL, so leaving one out would fail the insert.
    ok &= db.insert(QStringLiteral("folders_history"),
                    {{QStringLiteral("folder"), QStringLiteral("/tmp/h")}, {QStringLiteral("creationDate"), 5}});
    ok &= db.insert(QStringLiteral("downloads_schedule"),
                    {{QStringLiteral("id"), 1},
                     {QStringLiteral("task"),
                      QStringLiteral(R"({"data":{"startTime":3600000,"endTime":7200000,"daysEnabled":{"1":true,"7":true}}})")},
                     {QStringLiteral("taskAction"),
                      QStringLiteral(R"({"actionString":"ScheduledTaskActionStartStopDownload","data":{"downloadId":1}})")}});
    // The key repeats the hash of download 2. The torrent is a minimal bencoded dictionary, "info"
    // holding "name" with the value "a", and is bound as a byte array to be stored as a BLOB.
    ok &= db.insert(QStringLiteral("Torrents"),
                    {{QStringLiteral("Hash"), QStringLiteral("abcdef")}, {QStringLiteral("Torrent"), QByteArray("d4:infod4:name1:aee")},
                     {QStringLiteral("MagnetUri"), QStringLiteral("magnet:?xt=urn:btih:abcdef")},
                     {QStringLiteral("HasMissingFiles"), QStringLiteral("0")}, {QStringLiteral("Seed"), true},
                     {QStringLiteral("IncompFilesAddExt"), QStringLiteral(".part")}});
    ok &= db.insert(QStringLiteral("TorrentsSessions"),
                    {{QStringLiteral("Id"), QStringLiteral("s")}, {QStringLiteral("State"), QByteArray("d5:statee")}});
    // Covers the rows inserted since the first download, not the schema, version or settings
    // calls.
    return ok;
}
