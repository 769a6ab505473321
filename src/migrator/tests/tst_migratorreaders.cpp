/*
 * Runs the table readers against small SQLite files and checks how they treat old schemas, NULLs,
 * odd types and malformed values. A test that needs a file takes a fresh path, fills it through a
 * Vlt5Fixture in an inner scope, and only after that scope ends calls open(), which stores the
 * provider in m_provider and lends out a raw pointer. Readers are built on that pointer, so it
 * must outlive them; cleanup() drops it after each test function and each data row. The remaining
 * tests cover the stream format table and the file name modifiers, which need no database of their
 * own.
 */
#include <QtTest>

#include "abstractfilenamemodifier.h"
#include "apppartialdownloadfilenamemodifier.h"
#include "authcredentialsprovider.h"
#include "downloadsprovider.h"
#include "downloadsscheduleprovider.h"
#include "foldershistoryprovider.h"
#include "folderbycontenttypeprovider.h"
#include "sectionsprovider.h"
#include "settingsmgr.h"
#include "settingsprovider.h"
#include "singlethreadeddbprovider.h"
#include "standardpartialfilenamemodifier.h"
#include "streamformatinfo.h"
#include "tagsprovider.h"
#include "torrentsprovider.h"
#include "torrentssessionsprovider.h"
#include "videoinforequestsprovider.h"
#include "vlt5fixture.h"

// Each reader of the previous version's tables on real SQLite files.
class TstMigratorReaders : public QObject
{
    Q_OBJECT
private:
    // Shared by all tests of the run, which is why newPath() has to give each one a different
    // file.
    QTemporaryDir m_dir;
    int m_files = 0;
    std::unique_ptr<SingleThreadedDBProvider> m_provider;

    // The counter is raised before use, so the names run r1.sqlite, r2.sqlite and so on, and no
    // test sees rows left by another.
    QString newPath() { return m_dir.filePath(QStringLiteral("r%1.sqlite").arg(++m_files)); }
    // The returned pointer stays owned by m_provider. Call this at most once per test: the new
    // provider is constructed before the assignment destroys an old one, and both would use the
    // same connection name.
    DBProvider* open(const QString& path)
    {
        m_provider = std::make_unique<SingleThreadedDBProvider>(path, QStringLiteral("conn-readers"));
        return m_provider.get();
    }
    // Reads the declared order, which tableColumns() is not asked for here. In a table_info row,
    // value 1 is the column name and value 4 its default, so a column without a default ends in a
    // bare colon, as in "postData:". Needs open() first, since it queries through m_provider.
    QStringList columnsInOrder(const QString& table)
    {
        QStringList names;
        QSqlQuery query = m_provider->createQuery(QStringLiteral("PRAGMA table_info(%1)").arg(table));
        query.exec();
        while (query.next())
            names << query.value(1).toString() + QLatin1Char(':') + query.value(4).toString();
        return names;
    }

private slots:
    void cleanup() { m_provider.reset(); }

    void earlySchemaGetsLaterColumns()
    {
        const QString path = newPath();
        {
            Vlt5Fixture db(path);
            db.createEarlyDownloadsSchema(QStringLiteral("downloads"));
            // Explicit NULLs and a damaged tag list, to show the fallbacks: a NULL priority reads
            // as 2 and a NULL date as the epoch. In ",3,,x,7" empty pieces are dropped, while "x"
            // is kept as 0, which gives 3, 0, 7. A length of -1 means unknown.
            QVERIFY(db.insert(QStringLiteral("downloads"),
                              {{"id", 1}, {"type", 0}, {"createdDate", QVariant()}, {"priority", QVariant()},
                               {"tags", ",3,,x,7"}, {"contentLength", -1}}));
            // A length of 0 is a known length, unlike the -1 of row 1.
            QVERIFY(db.insert(QStringLiteral("downloads"), {{"id", 2}, {"type", 3}, {"contentLength", 0}}));
        }
        auto* provider = open(path);
        const auto downloads = DownloadsProvider(provider, QStringLiteral("downloads"), QStringLiteral("videorequests")).downloads();
        const QStringList columns = columnsInOrder(QStringLiteral("downloads"));
        // SQLite appends added columns at the end of the table, so the last 13 are the ones the
        // reader added, in the order it added them.
        const QStringList added = columns.mid(columns.size() - 13);
        QCOMPARE(added, (QStringList{"postData:", "completedNotificationState:0", "batchDownloadId:", "hadFilesEver:",
                                     "lastModifiedDate:", "lastModifiedDateFinal:", "addDateToFileName:", "originalName:",
                                     "httpReferer:", "httpUserAgent:", "storageRootPath:", "pauseReason:1",
                                     "filesSelectRule:"}));
        QCOMPARE(downloads.size(), 2);
        const DownloadInfo old = downloads.value(1);
        // Neither this value nor pauseReason was in the early table; both come from the defaults
        // given to the added columns. lastModifiedDate was added without a default, stays NULL and
        // gives an invalid date.
        QCOMPARE(old.completedNotificationState, 0);
        QCOMPARE(old.pauseReason, 1);
        QCOMPARE(old.priority, 2);
        QCOMPARE(old.createdDate, QDateTime::fromMSecsSinceEpoch(0));
        QCOMPARE(old.tags, (QList<qint32>{3, 0, 7}));
        QVERIFY(!old.contentLength.isKnown());
        QVERIFY(!old.lastModifiedDate.isValid());
        QVERIFY(old.torrentInfo.seedingEnabled == false);
        const DownloadInfo video = downloads.value(2);
        QVERIFY(video.contentLength.isKnown());
        QCOMPARE(video.contentLength.value(), 0);
        // No row in the new video table: the default request.
        QCOMPARE(video.videoInfo.type, -1);
        // A missing companion table is created empty.
        QVERIFY(!m_provider->tableColumns(QStringLiteral("videorequests")).empty());
    }

    void downloadRows()
    {
        const QString path = newPath();
        {
            Vlt5Fixture db(path);
            db.createSchema();
            // A stored date of 0 means no date, and the final flag is then dropped even though the
            // row says true. Priority "x" is text that is no number and reads as 0, unlike a NULL,
            // which reads as 2.
            db.insert(QStringLiteral("downloads"),
                      {{"id", 5}, {"type", 3}, {"lastModifiedDate", 0}, {"lastModifiedDateFinal", true},
                       {"cookies", QByteArray("a=b; Path=/\nno cookie line at all\n\x01\x02")},
                       {"url", "http://host/a b"}, {"priority", "x"}, {"hash", "h"}, {"seedingEnabled", 1}});
            // -4294967296 is minus 2 to the power 32: negative, but with its low 32 bits all zero.
            // A date of 1000 is a real one, so here the final flag survives.
            db.insert(QStringLiteral("downloads"), {{"id", 6}, {"type", 0}, {"lastModifiedDate", 1000},
                                                   {"lastModifiedDateFinal", true}, {"contentLength", qint64(-4294967296)}});
            db.insert(QStringLiteral("videorequests"),
                      {{"id", 5}, {"type", 0}, {"audioId", 7}, {"videoId", 9}, {"audioFormat", "140"}, {"videoFormat", "22"}});
            db.insert(QStringLiteral("videorequests"), {{"id", 6}, {"type", 0}});
        }
        const auto downloads = DownloadsProvider(open(path), QStringLiteral("downloads"), QStringLiteral("videorequests")).downloads();
        const DownloadInfo a = downloads.value(5);
        QVERIFY(!a.lastModifiedDate.isValid());
        QVERIFY(!a.lastModifiedDateFinal);
        QCOMPARE(a.priority, 0);
        QCOMPARE(a.videoInfo.audioFormat, QStringLiteral("140"));
        QCOMPARE(a.videoInfo.videoId, 9);
        // Only the first cookie is pinned down; the lines after it are junk that must not stop the
        // reader from returning the row.
        QVERIFY(a.cookies.size() >= 1);
        QCOMPARE(a.cookies.first().name(), QByteArray("a"));
        QCOMPARE(a.url.host(), QStringLiteral("host"));
        QCOMPARE(a.torrentInfo.hash, QStringLiteral("h"));
        const DownloadInfo b = downloads.value(6);
        QCOMPARE(b.lastModifiedDate, QDateTime::fromMSecsSinceEpoch(1000));
        QVERIFY(b.lastModifiedDateFinal);
        // Type 0 never takes a video row; a state code with zero low bits is a known length.
        QCOMPARE(b.videoInfo.type, -1);
        QVERIFY(b.contentLength.isKnown());
    }

    // An id kept as an unsigned 32-bit number that does not fit would wrap
    // onto row 1 and replace it.
    void idsThatDoNotFitAreSkipped()
    {
        const QString path = newPath();
        {
            Vlt5Fixture db(path);
            db.createSchema();
            db.insert(QStringLiteral("downloads"), {{"id", 1}, {"type", 0}, {"name", "kept"}});
            // 4294967297 is 2 to the power 32 plus 1, so cutting it to 32 bits leaves 1. The
            // negative id below, -4294967295, also leaves 1.
            db.insert(QStringLiteral("downloads"), {{"id", qint64(4294967297)}, {"type", 0}, {"name", "wraps"}});
            db.insert(QStringLiteral("downloads"), {{"id", qint64(-4294967295)}, {"type", 0}, {"name", "negative"}});
            // The largest unsigned 32-bit value still fits, so the limit itself is accepted. The
            // result is keyed by a 64-bit number, which keeps this id positive.
            db.insert(QStringLiteral("downloads"), {{"id", qint64(4294967295)}, {"type", 3}, {"name", "largest"}});
            db.insert(QStringLiteral("videorequests"), {{"id", 1}, {"type", 1}, {"videoId", 11}});
            db.insert(QStringLiteral("videorequests"), {{"id", qint64(4294967297)}, {"type", 1}, {"videoId", 22}});
        }
        auto* provider = open(path);
        const auto downloads = DownloadsProvider(provider, QStringLiteral("downloads"), QString()).downloads();
        QCOMPARE(downloads.size(), 2);
        QCOMPARE(downloads.value(1).name, QStringLiteral("kept"));
        QCOMPARE(downloads.value(4294967295LL).name, QStringLiteral("largest"));
        // The same rule holds for video rows: had 4294967297 wrapped to 1, videoId 22 could have
        // replaced 11.
        const auto requests = VideoInfoRequestsProvider(provider, QStringLiteral("videorequests")).load();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.value(1).videoId, 11);
    }

    // The stored row is the same each time apart from its type, with audioId 7 and videoId 9. The
    // type decides which ids survive: 0 keeps both, 1 only the video id, 2 only the audio id, and
    // an id that is not kept reads as 0.
    void videoRequestsKeepTheirTypesIds_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<qint64>("videoId");
        QTest::addColumn<qint64>("audioId");
        QTest::newRow("both") << 0 << qint64(9) << qint64(7);
        QTest::newRow("video") << 1 << qint64(9) << qint64(0);
        QTest::newRow("audio") << 2 << qint64(0) << qint64(7);
        // 5 stands for a type outside the three above; the row is still read, with both ids
        // cleared.
        QTest::newRow("neither") << 5 << qint64(0) << qint64(0);
    }
    void videoRequestsKeepTheirTypesIds()
    {
        QFETCH(int, type);
        QFETCH(qint64, videoId);
        QFETCH(qint64, audioId);
        const QString path = newPath();
        {
            Vlt5Fixture db(path);
            db.createSchema();
            db.insert(QStringLiteral("videorequests"), {{"id", 3}, {"type", type}, {"audioId", 7}, {"videoId", 9}});
        }
        const auto requests = VideoInfoRequestsProvider(open(path), QStringLiteral("videorequests")).load();
        QCOMPARE(requests.value(3).videoId, videoId);
        QCOMPARE(requests.value(3).audioId, audioId);
    }

    void streamFormats()
    {
        QCOMPARE(streamFormatTable().size(), 64);
        const auto byCode = streamFormatInfoByCode();
        // The map has as many entries as the table has rows, which proves the codes unique: a
        // repeated code would make the map smaller.
        QCOMPARE(byCode.size(), 64);
        const auto audio = streamFormatInfo(byCode, QStringLiteral("140"));
        QCOMPARE(audio.extension, QStringLiteral("m4a"));
        QCOMPARE(audio.kind, 4);
        QCOMPARE(audio.width, 0);
        const auto video = streamFormatInfo(byCode, QStringLiteral("22"));
        QCOMPARE(video.extension, QStringLiteral("mp4"));
        QCOMPARE(QSize(video.width, video.height), QSize(1280, 720));
        // An unknown code gives an empty entry with zero sizes, so callers can test the fields
        // without a separate lookup.
        const auto none = streamFormatInfo(byCode, QStringLiteral("9999"));
        QVERIFY(none.extension.isEmpty() && none.code.isEmpty() && none.width == 0 && none.height == 0);
    }

    // Passwords are stored as base64 of their UTF-8 bytes. A row is dropped only when both the
    // user name and the decoded password are empty, which removes "a" and "e".
    void credentials()
    {
        const QString path = newPath();
        const QString unicode = QStringLiteral("пароль ü 漢");
        {
            Vlt5Fixture db(path);
            db.createSchema();
            const auto row = [&](const char* host, const char* user, const QString& stored) {
                db.insert(QStringLiteral("auth_credentials"), {{"host", host}, {"realm", "r"}, {"username", user}, {"password", stored}});
            };
            row("a", "", QString());
            row("b", "", QString::fromLatin1(QByteArray("pw").toBase64()));
            row("c", "user", QString::fromLatin1(unicode.toUtf8().toBase64()));
            // Kept because it has a user name, even though the stored password is no proper
            // base64. Row "e" below has no user name, and its "!!!" holds no base64 character, so
            // nothing is left to keep.
            row("d", "user", QStringLiteral("***not base64***"));
            row("e", "", QStringLiteral("!!!"));
        }
        const auto list = AuthCredentialsProvider(open(path)).credentials();
        QStringList hosts;
        for (const auto& c : list)
            hosts << c.host;
        // Comparing whole lists checks the order of the rows as well as which ones were dropped.
        QCOMPARE(hosts, (QStringList{"b", "c", "d"}));
        QCOMPARE(list.at(0).password, QStringLiteral("pw"));
        QCOMPARE(list.at(1).password, unicode);
        QVERIFY(m_provider->tableColumns(QStringLiteral("auth_credentials_downloads")).count(QStringLiteral("downloadId")));
    }

    void schedules_data()
    {
        QTest::addColumn<QString>("task");
        QTest::addColumn<QString>("action");
        // -2 serves as the mark for a skipped row because -1 already occurs as a stored id with a
        // meaning of its own.
        QTest::addColumn<qint64>("downloadId");  // -2: skipped
        QTest::addColumn<int>("days");
        QTest::addColumn<int>("start");
        const QString startStop = QStringLiteral(R"({"actionString":"ScheduledTaskActionStartStopDownload","data":{"downloadId":%1}})");
        // Day n sets bit n - 1: day 1 gives 0x01 and day 7 gives 0x40, together 0x41. Day 3 is
        // present but false and adds nothing.
        const QString valid = QStringLiteral(R"({"data":{"startTime":60000,"endTime":120000,"daysEnabled":{"1":true,"7":true,"3":false}}})");
        QTest::newRow("days 1 and 7") << valid << startStop.arg(4) << qint64(4) << 0x41 << 60000;
        QTest::newRow("another action") << valid << QStringLiteral(R"({"actionString":"Shutdown","data":{"downloadId":4}})")
                                        << qint64(-2) << 0 << 0;
        // A missing id is not the same as -1: it reads as 0 and the schedule is kept under that
        // key.
        QTest::newRow("no downloadId gives 0")
            << valid << QStringLiteral(R"({"actionString":"ScheduledTaskActionStartStopDownload","data":{}})") << qint64(0)
            << 0x41 << 60000;
        QTest::newRow("id -1 is none") << valid << startStop.arg(-1) << qint64(-2) << 0 << 0;
        // An unusable task does not discard the row. The action alone decides whether there is a
        // schedule; its days and times fall back to 0.
        QTest::newRow("task no object") << QStringLiteral("[1,2]") << startStop.arg(4) << qint64(4) << 0 << 0;
        QTest::newRow("no daysEnabled") << QStringLiteral(R"({"data":{"startTime":5}})") << startStop.arg(4) << qint64(4) << 0 << 5;
        // Deep nesting could exhaust the stack of a parser that recurses without a limit. The
        // action also never closes its braces, so no download id can be read and the row is
        // skipped.
        QTest::newRow("10000 deep") << QString(10000, QLatin1Char('[')) + QString(10000, QLatin1Char(']'))
                                    << QString(10000, QLatin1Char('{')) << qint64(-2) << 0 << 0;
    }
    void schedules()
    {
        QFETCH(QString, task);
        QFETCH(QString, action);
        QFETCH(qint64, downloadId);
        QFETCH(int, days);
        QFETCH(int, start);
        const QString path = newPath();
        {
            Vlt5Fixture db(path);
            db.createSchema();
            db.insert(QStringLiteral("downloads_schedule"), {{"id", 1}, {"task", task}, {"taskAction", action}});
        }
        const auto schedules = DownloadsScheduleProvider(open(path)).schedules();
        // For skipped rows the expected days and start are only placeholders, so the test ends
        // before comparing them.
        if (downloadId == -2) {
            QVERIFY(schedules.isEmpty());
            return;
        }
        // The key is the download id from the action, not the row's own id, which is 1 in every
        // case.
        QCOMPARE(schedules.keys(), QList<qint64>{downloadId});
        QCOMPARE(schedules.value(downloadId).daysEnabled, days);
        QCOMPARE(schedules.value(downloadId).startTime, start);
    }

    void tagsHistoryAndFolders()
    {
        const QString path = newPath();
        {
            Vlt5Fixture db(path);
            db.createSchema();
            // Colors are stored as one number, 0xRRGGBB in the low 24 bits: 0x00102030 gives 0x10,
            // 0x20, 0x30. The high byte is not used as alpha, so 0 there still gives an opaque
            // color and 0x7F leaves the next tag's color unchanged.
            db.insert(QStringLiteral("tags"), {{"id", 1}, {"title", "a"}, {"color", 0x00102030}});
            db.insert(QStringLiteral("tags"), {{"id", 2}, {"title", "b"}, {"color", qint64(0x7F112233)}});
            // Text in the color column reads as 0, which gives black; the row itself is kept.
            db.insert(QStringLiteral("tags"), {{"id", 3}, {"title", QVariant()}, {"color", "red"}});
            db.insert(QStringLiteral("folders_history"), {{"folder", "/z"}, {"creationDate", 9}});
            db.insert(QStringLiteral("folders_history"), {{"folder", "/y"}, {"creationDate", 3}});
            db.insert(QStringLiteral("FolderByContentType"), {{"ContentType", 9}, {"Folder", "/ü"}});
        }
        auto* provider = open(path);
        const auto tags = TagsProvider(provider).load();
        QCOMPARE(tags.value(1).color, QColor(0x10, 0x20, 0x30));
        QCOMPARE(tags.value(1).color.alpha(), 255);
        QCOMPARE(tags.value(1).title, QStringLiteral("a"));
        QVERIFY(!tags.value(1).flag);
        QCOMPARE(tags.value(2).color, QColor(0x11, 0x22, 0x33));
        QCOMPARE(tags.value(3).color, QColor(0, 0, 0));
        const auto history = FoldersHistoryProvider(provider).foldersHistory();
        QCOMPARE(history.size(), 2);
        QCOMPARE(history.at(0).folder, QStringLiteral("/z"));
        QCOMPARE(history.at(0).creationDate, 9);
        const auto folders = FolderByContentTypeProvider(provider).foldersByContentType();
        // Folders come back as UTF-8 bytes and not as a QString, which the non-ASCII name makes
        // visible.
        QCOMPARE(folders.value(9), QStringLiteral("/ü").toUtf8());
    }

    void torrents()
    {
        const QString path = newPath();
        {
            Vlt5Fixture db(path);
            db.createSchema();
            // HasMissingFiles is written as text here. "0", "false" in either letter case and NULL
            // must all read as false; a plain test for non-empty text would take "false" as true.
            const auto row = [&](const char* hash, const QVariant& missing, const QVariant& extension) {
                db.insert(QStringLiteral("Torrents"), {{"Hash", hash}, {"HasMissingFiles", missing}, {"IncompFilesAddExt", extension}});
            };
            row("a", "1", ".part");
            row("b", "0", ".part");
            row("c", "false", "part");
            row("d", QVariant(), QVariant());
            row("e", "FALSE", "");
            db.insert(QStringLiteral("TorrentsSessions"), {{"Id", "1"}, {"State", QByteArray("first")}});
            db.insert(QStringLiteral("TorrentsSessions"), {{"Id", "2"}, {"State", QByteArray("second")}});
        }
        auto* provider = open(path);
        // Declared before the modifier factory, which holds a pointer to it, so that it is
        // destroyed after the factory.
        SettingsMgr settings(QSharedPointer<SettingsProvider>::create(provider));
        auto modifiers = QSharedPointer<AppPartialDownloadFileNameModifier>::create(&settings);
        const auto torrents = TorrentsProvider(provider, modifiers).load();
        QCOMPARE(torrents.size(), 5);
        QVERIFY(torrents.value("a").hasMissingFiles);
        for (const char* hash : {"b", "c", "d", "e"})
            QVERIFY2(!torrents.value(hash).hasMissingFiles, hash);
        // Pointers are compared on purpose: torrents with the same stored extension share one
        // modifier object. ".part" and "part" get separate ones, while NULL and an empty text
        // share the inactive one.
        QCOMPARE(torrents.value("a").partialFileNameModifier, torrents.value("b").partialFileNameModifier);
        QVERIFY(torrents.value("a").partialFileNameModifier != torrents.value("c").partialFileNameModifier);
        QCOMPARE(torrents.value("c").partialFileNameModifier->extension(), QStringLiteral("part"));
        QCOMPARE(torrents.value("d").partialFileNameModifier, torrents.value("e").partialFileNameModifier);
        QVERIFY(!torrents.value("d").partialFileNameModifier->isActive());
        // With several session rows stored, the state of the first is returned.
        QCOMPARE(TorrentsSessionsProvider(provider).loadState(), QByteArray("first"));
    }

    void torrentsTableOfAnOlderFile()
    {
        const QString path = newPath();
        {
            Vlt5Fixture db(path);
            // Has neither the extension column nor a sessions table. The reader adds the column,
            // the old row holds NULL in it, and NULL gives an inactive modifier.
            db.exec(QStringLiteral("CREATE TABLE Torrents (Hash TEXT PRIMARY KEY, Torrent BLOB)"));
            db.insert(QStringLiteral("Torrents"), {{"Hash", "old"}});
        }
        auto* provider = open(path);
        // Works without settings because a row's modifier comes from its own column; a NULL there
        // does not fall back to the default extension from the settings.
        auto modifiers = QSharedPointer<AppPartialDownloadFileNameModifier>::create(nullptr);
        const auto torrents = TorrentsProvider(provider, modifiers).load();
        QVERIFY(m_provider->tableColumns(QStringLiteral("Torrents")).count(QStringLiteral("IncompFilesAddExt")));
        QVERIFY(!torrents.value("old").partialFileNameModifier->isActive());
        QVERIFY(TorrentsSessionsProvider(provider).loadState().isEmpty());
    }

    // "added" is the result of modify(name, true) and "removed" that of modify(name, false). Both
    // must leave a name alone when there is nothing to do, so adding to "a.zip.part" does not
    // double the extension.
    void partialFileNames_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("modified");
        QTest::addColumn<QString>("added");
        QTest::addColumn<QString>("removed");
        QTest::newRow("dot part") << ".part" << "a.zip.part" << true << "a.zip.part" << "a.zip";
        QTest::newRow("plain") << ".part" << "a.zip" << false << "a.zip.part" << "a.zip";
        // Letter case counts: ".PART" is not taken for the extension, so adding appends a second
        // one and removing changes nothing.
        QTest::newRow("case") << ".part" << "a.zip.PART" << false << "a.zip.PART.part" << "a.zip.PART";
        QTest::newRow("no dot") << "part" << "a.part" << true << "a.part" << "a";
        // The whole "..part" is matched and cut, leaving "a". Matching just ".part" would leave
        // "a." instead.
        QTest::newRow("two dots") << "..part" << "a..part" << true << "a..part" << "a";
        QTest::newRow("empty") << "" << "a.part" << false << "a.part" << "a.part";
        // The name may consist of the extension alone; removing it then leaves an empty name,
        // which callers have to expect.
        QTest::newRow("only the extension") << ".part" << ".part" << true << ".part" << "";
    }
    void partialFileNames()
    {
        QFETCH(QString, extension);
        QFETCH(QString, name);
        QFETCH(bool, modified);
        QFETCH(QString, added);
        QFETCH(QString, removed);
        const StandardPartialFileNameModifier modifier(extension);
        QCOMPARE(modifier.isActive(), !extension.isEmpty());
        QCOMPARE(modifier.isModified(name), modified);
        QCOMPARE(modifier.modify(name, true), added);
        QCOMPARE(modifier.modify(name, false), removed);
    }

    void modifierFactory()
    {
        const QString path = newPath();
        {
            Vlt5Fixture db(path);
            db.createSchema();
            // A stored empty value is a choice of its own: it turns the default modifier off,
            // whereas a missing row gives the built-in extension checked at the end.
            db.setSetting(QStringLiteral("AdditionalExtension"), QStringLiteral(""));
        }
        auto* provider = open(path);
        SettingsMgr settings(QSharedPointer<SettingsProvider>::create(provider));
        AppPartialDownloadFileNameModifier factory(&settings);
        // Asking twice for the same text returns the same object. The lookup uses the text as
        // given, so "part" and ".part" are two objects even though both report the same
        // extension().
        QCOMPARE(factory.modifier(".part"), factory.modifier(".part"));
        QVERIFY(factory.modifier(".part") != factory.modifier("part"));
        QCOMPARE(factory.modifier("part")->extension(), factory.modifier(".part")->extension());
        QVERIFY(!factory.defaultModifier()->isActive());
        // Without a stored row the default extension holds.
        SettingsMgr defaults{QSharedPointer<SettingsProvider>()};
        // The braces in the line above matter: with parentheses it would declare a function
        // instead of an object. The null provider leaves no stored settings to read.
        AppPartialDownloadFileNameModifier fromDefaults(&defaults);
        QCOMPARE(fromDefaults.defaultModifier()->extension(), QStringLiteral("vltdownload"));
    }

    void sectionsOfATableThatIsMissing()
    {
        const QString path = newPath();
        {
            Vlt5Fixture db(path);
            // Only the version is written, so the sections table does not exist when the reader
            // starts. The reader creates it with its columns and returns an empty result instead
            // of failing.
            db.setVersion(14);
        }
        SectionsProvider sections(open(path));
        QVERIFY(sections.sections(1).isEmpty());
        QVERIFY(m_provider->tableColumns(QStringLiteral("sections")).count(QStringLiteral("offset")));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TstMigratorReaders)
#include "tst_migratorreaders.moc"
