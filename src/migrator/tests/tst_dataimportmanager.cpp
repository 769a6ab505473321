/*
 * Tests the import from the old database into the current one, end to end on real files. init()
 * gives each test its own temporary home, then the test writes old data with Vlt5Fixture, and
 * current data where it needs some, runs import() and reads the result through a fresh Vlt6Data or
 * as a text dump. Databases are opened in narrow scopes, so that one user has closed the file
 * before the next opens it. Expected ids and counts depend on the rows the two write functions
 * make, so change them together.
 */
#include <QtTest>

#include <QCryptographicHash>
#include <QSqlDatabase>
#include <QSqlQuery>

#include "app/qt/qtqobjectstracker.h"
#include "appmiscdata.h"
#include "appsettingsmanager.h"
#include "commonappcorehelper.h"
#include "dataimportmanagerfromvlt5tovlt6.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "qt/db/downloads/abstractdownloadspreviewsinfossqltable.h"
#include "qt/db/downloads/abstractdownloadsschedulerecordssqltable.h"
#include "qt/db/downloads/abstractdownloadssqltable.h"
#include "qt/db/downloads/abstractdownloadstagssqltable.h"
#include "qt/db/downloads/qttagssqltable.h"
#include "qt/db/network/qtnetworkpasswordssqltable.h"
#include "qt/db/preview/abstractitemspreviewssqltable.h"
#include "qt/misc/qtappconfigbase.h"
#include "vlt5data.h"
#include "databasedump.h"
#include "vlt5fixture.h"
#include "vlt6data.h"

namespace {

// A file that cannot be opened reads as "missing", so a comparison before and after also notices a
// file that has newly appeared.
QByteArray vlt6FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("missing");
}

// A row with the columns the tests share. Callers set others with insert(), which replaces a value
// already there, as the video test does with "type".
QVariantHash vlt5Download(qint64 id, int state, const QString& path, qint64 size, const QString& tags = QString())
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("type"), 0},
            {QStringLiteral("state"), state},
            {QStringLiteral("createdDate"), qint64(1600000000000)},
            {QStringLiteral("contentLength"), size},
            {QStringLiteral("url"), QStringLiteral("http://127.0.0.1/%1").arg(id)},
            {QStringLiteral("filePath"), path},
            {QStringLiteral("tags"), tags},
            {QStringLiteral("priority"), 2}};
}

} // namespace

// The previous version's database in a temporary home, imported into the
// current one by the manager and read back through the current tables.
class TstDataImportManager : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> m_home;

    // Lies below the XDG_DATA_HOME that init() sets, so the old data is looked for in the
    // temporary home.
    QString oldFolder() const { return m_home->filePath(QStringLiteral("data/Veltrane")); }
    // Worked out anew at each call, because the home changes from test to test.
    QString dbPath() const { return QtAppConfigBase().localDataDir().filePath(QStringLiteral("db.sqlite")); }
    QString iniPath() const { return QtAppConfigBase().localDataDir().filePath(QStringLiteral("settings.ini")); }

    // Runs one import as migrator does, the stored rows read only by the run;
    // theme: the system's.
    bool import(QtSystemTheme::Theme theme = QtSystemTheme::Unknown)
    {
        // The target is opened before the source, as in migrator. Locals end in reverse order, so
        // the manager goes first, while both databases it works on still exist.
        auto target = makeTrackedQObject<Vlt6Data>(Vlt6Data::ReadsStoredLater);
        if (target->openFailed())
            return false;
        auto source = makeTrackedQObject<Vlt5Data>(false);
        if (!source->isValid())
            return false;
        DataImportManagerFromVlt5ToVlt6 manager(source, target);
        // A fixed answer in place of the desktop's theme keeps the results the same on any
        // machine.
        manager.setSystemThemeReader([theme] { return theme; });
        // False stands for both an import already done and a failed one; tests tell them apart by
        // what the database holds.
        return !manager.isImportDone() && manager.run();
    }

    // Old data touching every kind of row.
    void writeOldData()
    {
        // QVERIFY returns from this function only. After a failure here the calling test still
        // goes on, though it is reported as failed.
        Vlt5Fixture db(oldFolder() + QStringLiteral("/vlt.sqlite"));
        QVERIFY(db.isOpen());
        db.createSchema();
        db.setVersion(14);
        // The tags text names old tags 9 and 7, in that order. Neither id survives the import:
        // they become 5 and 4.
        QVERIFY(db.insert(QStringLiteral("downloads"), vlt5Download(1, 0, QStringLiteral("/dl/done.zip"), 3000, QStringLiteral(",9,7,"))));
        QVERIFY(db.insert(QStringLiteral("downloads"), vlt5Download(2, 2, QStringLiteral("/dl/part.zip"), 3000)));
        // The same id in the other table is another record.
        QVERIFY(db.insert(QStringLiteral("inforequests"), vlt5Download(1, 2, QString(), -1)));
        // Written out of order and with a length of 10 each, so that the sorting and the sizes
        // checked later cannot come from simply copying the rows.
        for (qint64 offset : {2000, 0, 1000})
            QVERIFY(db.insert(QStringLiteral("sections"), {{QStringLiteral("downloadId"), 2}, {QStringLiteral("offset"), offset},
                                                           {QStringLiteral("length"), 10}}));
        // The current data has a tag "Music" under id 4, so this one is matched by its title;
        // "Films" below has no counterpart.
        QVERIFY(db.insert(QStringLiteral("tags"), {{QStringLiteral("id"), 7}, {QStringLiteral("title"), QStringLiteral("Music")},
                                                   {QStringLiteral("color"), 0x102030}}));
        QVERIFY(db.insert(QStringLiteral("tags"), {{QStringLiteral("id"), 9}, {QStringLiteral("title"), QStringLiteral("Films")},
                                                   {QStringLiteral("color"), 0xA0B0C0}}));
        // 30600000 ms is 8:30 and 63900000 ms is 17:45. The action names download 1, the one that
        // ends up as done.zip.
        QVERIFY(db.insert(QStringLiteral("downloads_schedule"),
                          {{QStringLiteral("id"), 1},
                           {QStringLiteral("task"), QStringLiteral(R"({"data":{"startTime":30600000,"endTime":63900000,"daysEnabled":{"1":true,"7":true}}})")},
                           {QStringLiteral("taskAction"), QStringLiteral(R"({"actionString":"ScheduledTaskActionStartStopDownload","data":{"downloadId":1}})")}}));
        // The first host also has a password in the current data, the second does not, which
        // covers both keeping and adding.
        for (const char* host : {"stored.invalid", "new.invalid"})
            QVERIFY(db.insert(QStringLiteral("auth_credentials"),
                              {{QStringLiteral("host"), QString::fromLatin1(host)}, {QStringLiteral("realm"), QStringLiteral("R")},
                               {QStringLiteral("username"), QStringLiteral("user")},
                               {QStringLiteral("password"), QString::fromLatin1(QByteArray("pw").toBase64())}}));
        db.setSetting(QStringLiteral("HttpProxyName"), QStringLiteral("proxy.invalid"));
        db.setSetting(QStringLiteral("HttpProxyPort"), 8080);
        db.setSetting(QStringLiteral("HttpProxyUserName"), QStringLiteral("puser"));
        // No port is given here, so the scope equals the proxy scope that writeCurrentData()
        // stores for the same host.
        db.setSetting(QStringLiteral("HttpsProxyName"), QStringLiteral("stored.invalid"));
        db.setSetting(QStringLiteral("HttpsProxyUserName"), QStringLiteral("puser"));
        // One text feeds two settings: the theme choice and the action of the delete dialog.
        db.setSetting(QStringLiteral("ViewState"), QStringLiteral(R"({"settings":{"chooseTheme":true},"downloads":{"deleteDialogChoice":2}})"));
        db.setSetting(QStringLiteral("AutoStart"), QStringLiteral("false"));
        QVERIFY(QDir().mkpath(oldFolder() + QStringLiteral("/previewcache")));
        // Only a large picture is written; the small preview that the test expects has no file of
        // its own.
        QFile large(oldFolder() + QStringLiteral("/previewcache/1_200_0.png"));
        QVERIFY(large.open(QIODevice::WriteOnly));
        large.write(Vlt5Fixture::png(640, 360));
    }

    // The current database as a user left it: two tags, a stored site and
    // proxy password, misc "flags" 6, device pixel ratio 1.5.
    void writeCurrentData()
    {
        // Local, so the database is closed again on return and the import opens a file nobody else
        // holds.
        Vlt6Data data;
        QVERIFY(!data.openFailed());
        // Ids 1 and 4 leave a gap, which shows whether a new tag takes a free id or the one after
        // the greatest.
        QVERIFY(data.tagsTable->save(1, {QStringLiteral("Work"), QStringLiteral("#000001")}));
        QVERIFY(data.tagsTable->save(4, {QStringLiteral("Music"), QStringLiteral("#000004")}));
        QVERIFY(data.networkPasswordsTable->save(
                QtNetworkAuthScope(false, QUrl(QStringLiteral("https://stored.invalid")), QStringLiteral("R")),
                QtNetworkAuthRecord(QStringLiteral("old"), QStringLiteral("old"))));
        QVERIFY(data.networkPasswordsTable->save(
                QtNetworkAuthScope(true, QUrl(QStringLiteral("https://stored.invalid")), QString()),
                QtNetworkAuthRecord(QStringLiteral("old"), QStringLiteral("old"))));
        QVERIFY(data.core->miscData()->setFlags(6));
        data.core->miscData()->setDevicePixelRatio(1.5);
    }

private slots:
    // Qt Test calls this before each test function, and for data-driven ones before each row, so
    // no row sees another's files.
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid());
        // The variables must be set before any path is asked for, or the test would work in the
        // real home of whoever runs it.
        qputenv("HOME", QFile::encodeName(m_home->path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home->filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home->filePath(QStringLiteral("data"))));
        // The fixture's database goes into this folder, and SQLite creates a missing file but not
        // a missing folder.
        QVERIFY(QDir().mkpath(oldFolder()));
    }

    // Runs after failed tests too. Destroying the QTemporaryDir deletes the folder and what is in
    // it.
    void cleanup() { m_home.reset(); }

    void importsEveryKindOnce()
    {
        writeOldData();
        writeCurrentData();
        // The system is light while the old choice is dark, so the choice has to be stored as
        // "dark" and not as "system".
        QVERIFY(import(QtSystemTheme::Light));

        Vlt6Data data;
        // The stored 6 gains bit 0: 6 | 1 = 7. The two bits set before must survive.
        QCOMPARE(data.core->miscData()->flags(), quint64(7));
        const auto downloads = data.downloadsTable->loadAll();
        // Two rows of "downloads" and one of "inforequests". Old id 1 occurs in both tables, and
        // neither record may replace the other.
        QCOMPARE(downloads.size(), 3);
        QHash<QString, QSharedPointer<AbstractDownloadPersistentInfo>> byName;
        qint64 requests = 0;
        for (const auto& d : downloads) {
            // The record from "inforequests" is recognised by its empty module; the other two are
            // looked up by file name.
            if (d->moduleUid.isEmpty())
                ++requests;
            else
                byName.insert(d->files.value(0).path, d);
        }
        QCOMPARE(requests, 1);
        const auto done = byName.value(QStringLiteral("done.zip"));
        const auto part = byName.value(QStringLiteral("part.zip"));
        QVERIFY(done && part);
        // 0xF | 0xC00 is 3087, compared whole, so one extra or missing bit fails the test.
        QCOMPARE(done->flags, quint64(0xF | 0xC00));
        const QList<AbstractDownloadFileSection> sections = part->files.value(0).sections;
        QCOMPARE(sections.size(), 3);
        // Offsets come back sorted as 0, 1000 and 2000. Each size is 1000, not the old length 10:
        // it reaches to the next offset, and for the last one to the file's end at 3000.
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(sections[i].offset, qint64(1000 * i));
            QCOMPARE(sections[i].size, qint64(1000));
        }
        // Imported downloads get ids of their own, so the new id is looked up from the record. The
        // tags, schedule and previews below are filed under it.
        const qint64 doneId = downloads.key(done);

        int greatest = 0;
        const auto tags = data.tagsTable->readAll(&greatest);
        // The ids are now 1, 4 and 5: "Films" took the one after the greatest, not the free 2.
        QCOMPARE(greatest, 5);
        QCOMPARE(tags.value(5).name, QStringLiteral("Films"));
        QCOMPARE(tags.value(5).color, QStringLiteral("#a0b0c0"));
        QCOMPARE(tags.size(), 3);
        // Old 9 and 7 became 5 and 4, and the list is expected in ascending order. The parentheses
        // keep the macro from splitting the braces at the comma.
        QCOMPARE(data.downloadsTagsTable->readAll().value(doneId), (QList<int>{4, 5}));

        const DownloadScheduleRecord schedule = data.scheduleRecordsTable->readAll().value(doneId);
        // Minutes since midnight: 30600000 / 60000 = 510, and 63900000 / 60000 = 1065 for the end.
        QCOMPARE(schedule.fromTime, 510);
        QCOMPARE(schedule.toTime, 1065);

        const auto previews = data.downloadsPreviewsTable->readAll();
        QCOMPARE(previews.size(), 1);
        // 48 by 27 keeps the 16 to 9 shape of the 640 by 360 original.
        QCOMPARE(data.previewsTable->preview(previews.value(doneId).smallPreviewId).size, QSize(48, 27));
        QCOMPARE(data.previewsTable->preview(previews.value(doneId).largePreviewId).size, QSize(640, 360));

        // Old stored scopes stay as they were; one site and one proxy added.
        const auto passwords = data.networkPasswordsTable->readAll();
        // Two were stored before; new.invalid and proxy.invalid are added. The old site and proxy
        // entries for stored.invalid match existing scopes and add none.
        QCOMPARE(passwords.size(), 4);
        QCOMPARE(passwords.value(QtNetworkAuthScope(false, QUrl(QStringLiteral("https://stored.invalid")), QStringLiteral("R"))).user,
                 QStringLiteral("old"));
        QCOMPARE(passwords.value(QtNetworkAuthScope(false, QUrl(QStringLiteral("https://new.invalid")), QStringLiteral("R"))).user,
                 QStringLiteral("user"));
        QCOMPARE(passwords.value(QtNetworkAuthScope(true, QUrl(QStringLiteral("http://proxy.invalid:8080")), QString())).user,
                 QStringLiteral("puser"));

        const auto settings = data.core->settingsManager();
        QCOMPARE(settings->value(QStringLiteral("Http_ProxyPort")), QStringLiteral("8080"));
        // The old AutoStart was "false", which sets this mark; with "true" it stays unset, as the
        // settings rows show.
        QVERIFY(data.core->miscData()->appInstalled());
        QSettings ini(iniPath(), QSettings::IniFormat);
        QCOMPARE(ini.value(QStringLiteral("theme")).toString(), QStringLiteral("dark"));
        QCOMPARE(ini.value(QStringLiteral("deleteButtonAction")).toInt(), 2);
    }

    // Records of more than one row come back whole from the current tables.
    void videoBatchAndTorrentsReadBack()
    {
        {
            Vlt5Fixture db(oldFolder() + QStringLiteral("/vlt.sqlite"));
            db.createSchema();
            db.setVersion(14);
            // The video row has size -1 and no file of its own; its two streams are separate
            // downloads, 11 and 12.
            QVariantHash video = vlt5Download(10, 2, QStringLiteral("/dl/clip.mp4"), -1);
            video.insert(QStringLiteral("type"), 3);
            QVERIFY(db.insert(QStringLiteral("downloads"), video));
            // The sizes 1000 and 300 add up to the 1300 expected of the imported video.
            for (const auto& [id, name, size] : {std::tuple{11, "clip.video.mp4", 1000}, std::tuple{12, "clip.audio.m4a", 300}}) {
                QVariantHash stream = vlt5Download(id, 2, QStringLiteral("/dl/") + QLatin1String(name), size);
                stream.insert(QStringLiteral("hidden"), true);
                stream.insert(QStringLiteral("hadFilesEver"), true);
                QVERIFY(db.insert(QStringLiteral("downloads"), stream));
            }
            // This row ties the three downloads together: 10 is the video, 11 and 12 its video and
            // audio streams.
            QVERIFY(db.insert(QStringLiteral("videorequests"),
                              {{QStringLiteral("id"), 10}, {QStringLiteral("type"), 0}, {QStringLiteral("videoId"), 11},
                               {QStringLiteral("audioId"), 12}, {QStringLiteral("videoFormat"), QStringLiteral("137")},
                               {QStringLiteral("audioFormat"), QStringLiteral("140")}}));
            // Both children point to batch 7, which gets its row just after them.
            for (qint64 id : {20, 21}) {
                QVariantHash child = vlt5Download(id, 0, QStringLiteral("/dl/b%1.bin").arg(id), 100);
                child.insert(QStringLiteral("batchDownloadId"), 7);
                QVERIFY(db.insert(QStringLiteral("downloads"), child));
            }
            QVERIFY(db.insert(QStringLiteral("BatchDownloads"),
                              {{QStringLiteral("Id"), 7}, {QStringLiteral("Name"), QStringLiteral("batch")},
                               {QStringLiteral("Folder"), QStringLiteral("/dl")},
                               {QStringLiteral("CreationDate"), qint64(1600000000000)}}));
            // info{length 3, name a.bin, piece length 16384, pieces 20 bytes}
            const QByteArray torrent = "d4:infod6:lengthi3e4:name5:a.bin12:piece lengthi16384e6:pieces20:" +
                                       QByteArray(20, 'x') + "ee";
            // Each torrent is one download row and one row with the metadata, joined by the hash.
            // The old size is -1, so the size checked later has to come from the metadata.
            for (const auto& [id, hash] : {std::pair{30, "HASH1"}, std::pair{31, "HASH2"}}) {
                QVariantHash t = vlt5Download(id, 2, QStringLiteral("/dl/t%1").arg(id), -1);
                t.insert(QStringLiteral("type"), 1);
                t.insert(QStringLiteral("hash"), QLatin1String(hash));
                QVERIFY(db.insert(QStringLiteral("downloads"), t));
                QVERIFY(db.insert(QStringLiteral("Torrents"), {{QStringLiteral("Hash"), QLatin1String(hash)},
                                                               {QStringLiteral("Torrent"), torrent}}));
            }
        }
        {
            // The current database has the second torrent already.
            Vlt6Data data;
            // Saved with the hash in lower case, while the old row has "HASH2". The import must
            // see them as the same torrent and not add a second one.
            AbstractDownloadsInfosKeeper::InfoRef ref;
            ref.infoPtr = QSharedPointer<AbstractDownloadPersistentInfo>::create();
            ref.infoPtr->uuid = QUuid::createUuid();
            ref.infoPtr->moduleUid = QStringLiteral("downloadstorrent");
            ref.infoPtr->rarelySet.edit().guid.guid = QStringLiteral("hash2");
            ref.lockPtr = QSharedPointer<QReadWriteLock>::create();
            QVERIFY(data.downloadsTable->save(1, ref));
        }
        QVERIFY(import());

        Vlt6Data data;
        const auto downloads = data.downloadsTable->loadAll();
        // The stored torrent, video + 2 streams, batch + 2 children, one new torrent.
        QCOMPARE(downloads.size(), 1 + 3 + 3 + 1);
        QSharedPointer<AbstractDownloadPersistentInfo> video, batch, torrent;
        for (const auto& d : downloads) {
            // The new ids are not known in advance, so the records are picked by module. The
            // torrent saved beforehand is passed over by its hash.
            if (d->moduleUid == QLatin1String("downloadsvideo"))
                video = d;
            else if (d->moduleUid == QLatin1String("downloadsgroup"))
                batch = d;
            else if (d->moduleUid == QLatin1String("downloadstorrent") && d->rarelySet->guid.guid != QLatin1String("hash2"))
                torrent = d;
        }
        QVERIFY(video && batch && torrent);
        QCOMPARE(video->rarelySet->childrenDownloadsIds.size(), 2);
        QCOMPARE(video->resumeData.value("childDownloadsCount").toInt(), 2);
        QCOMPARE(video->files.value(0).originType, 2);
        QCOMPARE(video->files.value(0).size, 1300);
        // The batch is identified by the MD5 of its children's encoded addresses. The digest
        // depends on order, so they are added in the order of the stored child ids.
        QCryptographicHash md5(QCryptographicHash::Md5);
        QCOMPARE(batch->rarelySet->childrenDownloadsIds.size(), 2);
        for (qint64 child : batch->rarelySet->childrenDownloadsIds) {
            QVERIFY(downloads.contains(child));
            // The link is checked both ways: the batch lists the child, and the child names the
            // batch as its parent.
            QCOMPARE(downloads.value(child)->parentDownloadId, downloads.key(batch));
            md5.addData(downloads.value(child)->source.url.toEncoded());
        }
        QCOMPARE(batch->rarelySet->guid.guid, QString::fromLatin1(md5.result().toHex()));
        QCOMPARE(torrent->files.size(), 1);
        // Length 3 and name a.bin are those of the info dictionary; the old row said -1 and
        // /dl/t30.
        QCOMPARE(torrent->files.value(0).size, 3);
        QCOMPARE(torrent->files.value(0).path, QStringLiteral("a.bin"));
    }

    // One old setting, what the current version holds before and after.
    void settings_data()
    {
        // "current" is stored under the target before the import when not empty. A target starting
        // with "ini:" is read from the settings file and one starting with "misc:" from the misc
        // data; others go through the settings manager.
        QTest::addColumn<QString>("oldKey");
        QTest::addColumn<QString>("oldValue");
        QTest::addColumn<QString>("current");
        QTest::addColumn<int>("system");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("expected");
        const int unknown = QtSystemTheme::Unknown;
        // An empty expected value: the target keeps what it held.
        QTest::newRow("port 0") << "HttpProxyPort" << "0" << "" << unknown << "Http_ProxyPort" << "";
        // The valid counterpart to port 0, which leaves the target alone.
        QTest::newRow("port 8080") << "HttpProxyPort" << "8080" << "" << unknown << "Http_ProxyPort" << "8080";
        // The stored 2 gives way to the old 0, so here the old setting wins, and 0 counts as a
        // real value.
        QTest::newRow("ProxyType 0") << "ProxyType" << "0" << "2" << unknown << "NetworkProxyMode" << "0";
        QTest::newRow("ProxyType 1") << "ProxyType" << "1" << "" << unknown << "NetworkProxyMode" << "1";
        // 5 ends as 1, the same as an old 1.
        QTest::newRow("ProxyType 5") << "ProxyType" << "5" << "" << unknown << "NetworkProxyMode" << "1";
        // 500 comes out as 1048576, which is 1024 * 1024, while the larger 2000000 in the next row
        // passes unchanged.
        QTest::newRow("size 500") << "MonitorSkipSmallerValue" << "500" << "" << unknown << "WbDownloadsTooSmallSizeValue"
                                  << "1048576";
        QTest::newRow("size 2000000") << "MonitorSkipSmallerValue" << "2000000" << "" << unknown
                                      << "WbDownloadsTooSmallSizeValue" << "2000000";
        // Two spaces in the old list and "zip" in both lists: the result has to be a union without
        // an empty or a repeated item.
        QTest::newRow("merged lists") << "MonitorSkipExtensionsValue" << "exe  zip" << "zip msi" << unknown
                                      << "WbDownloadsUnwantedExtensionsList" << "exe msi zip";
        QTest::newRow("TUMSpeedMode 0") << "TUMSpeedMode" << "0" << "" << unknown << "CurrentTrafficUsageMode" << "Snail";
        QTest::newRow("TUMSpeedMode 1") << "TUMSpeedMode" << "1" << "" << unknown << "CurrentTrafficUsageMode" << "Medium";
        QTest::newRow("TUMSpeedMode 2") << "TUMSpeedMode" << "2" << "" << unknown << "CurrentTrafficUsageMode" << "High";
        const QString dark = QStringLiteral(R"({"settings":{"chooseTheme":true}})");
        // A choice that agrees with the system's theme is stored as "system"; one that differs, or
        // cannot be compared, is stored by name.
        QTest::newRow("dark on a dark system") << "ViewState" << dark << "" << int(QtSystemTheme::Dark) << "ini:theme"
                                               << "system";
        QTest::newRow("dark on a light system") << "ViewState" << dark << "" << int(QtSystemTheme::Light) << "ini:theme"
                                                << "dark";
        QTest::newRow("light, system unreadable") << "ViewState" << R"({"settings":{"chooseTheme":false}})" << ""
                                                  << unknown << "ini:theme" << "light";
        // Valid JSON, but an array. No theme may be written, so the reader falls back to "none".
        QTest::newRow("view state no object") << "ViewState" << "[1,2]" << "" << unknown << "ini:theme" << "none";
        // 100000 open brackets go beyond the nesting Qt's JSON parser accepts, so this has to end
        // as a parse error and not exhaust the stack.
        QTest::newRow("view state nests deeply") << "ViewState" << QString(100000, QLatin1Char('[')) << "" << unknown
                                                 << "ini:theme" << "none";
        // The meaning is reversed on the way: AutoStart off gives true, on gives false.
        QTest::newRow("AutoStart off") << "AutoStart" << "false" << "" << unknown << "misc:appInstalled" << "true";
        QTest::newRow("AutoStart on") << "AutoStart" << "true" << "" << unknown << "misc:appInstalled" << "false";
        QTest::newRow("Locale") << "Locale" << "de-DE" << "" << unknown << "LocaleName" << "de_DE";
        // Values that are no numbers or names read as the Part's fallbacks.
        QTest::newRow("port no number") << "HttpProxyPort" << "80x" << "" << unknown << "Http_ProxyPort" << "";
        QTest::newRow("size no number") << "MonitorSkipSmallerValue" << "big" << "" << unknown
                                        << "WbDownloadsTooSmallSizeValue" << "1048576";
        // The escape ends after 01, because z is no hex digit. A name that is no locale falls back
        // to "C".
        QTest::newRow("Locale garbage") << "Locale" << "\x01zz-99!" << "" << unknown << "LocaleName" << "C";
    }

    // Runs once per row above, each time with new databases in a new home.
    void settings()
    {
        QFETCH(QString, oldKey);
        QFETCH(QString, oldValue);
        QFETCH(QString, current);
        QFETCH(int, system);
        QFETCH(QString, target);
        QFETCH(QString, expected);
        {
            // The block closes the old database before the import opens it.
            Vlt5Fixture db(oldFolder() + QStringLiteral("/vlt.sqlite"));
            db.createSchema();
            db.setVersion(14);
            db.setSetting(oldKey, oldValue);
        }
        QString before;
        {
            Vlt6Data data;
            if (!current.isEmpty())
                data.core->settingsManager()->setValue(target, current);
            // Read back after the write, so for a row without a current value this holds the
            // default.
            before = data.core->settingsManager()->value(target);
        }
        QVERIFY(import(QtSystemTheme::Theme(system)));
        Vlt6Data data;
        QString value;
        if (target == QLatin1String("ini:theme"))
            value = QSettings(iniPath(), QSettings::IniFormat).value(QStringLiteral("theme"), QStringLiteral("none")).toString();
        else if (target == QLatin1String("misc:appInstalled"))
            value = data.core->miscData()->appInstalled() ? QStringLiteral("true") : QStringLiteral("false");
        else
            value = data.core->settingsManager()->value(target);
        // The order within a merged list is not promised, so the items are sorted before the
        // comparison. Double spaces are looked for first, on the text as stored.
        if (target.endsWith(QLatin1String("List"))) {
            QStringList items = value.split(QLatin1Char(' '));
            items.sort();
            QVERIFY2(!value.contains(QStringLiteral("  ")), qPrintable(value));
            value = items.join(QLatin1Char(' '));
        }
        // An empty expectation compares with the value before the import, which proves that the
        // target was left alone.
        QCOMPARE(value, expected.isEmpty() ? before : expected);
    }

    // The current tables may have columns this program does not know. Saving and loading must go
    // by column name, not by position or count.
    void extraColumnsInTheCurrentDatabase()
    {
        writeOldData();
        { Vlt6Data made; }
        // The empty Vlt6Data above has made the file and its tables, which ALTER TABLE needs.
        for (const char* table : {"downloads", "tags", "Settings", "miscData", "previews"})
            QVERIFY(databaseExec(dbPath(), QStringLiteral("ALTER TABLE \"%1\" ADD COLUMN later TEXT").arg(QLatin1String(table))));
        QVERIFY(import());
        Vlt6Data data;
        QCOMPARE(data.downloadsTable->loadAll().size(), 3);
        // The new database starts without flags, so only bit 0 is set, against 7 in the test with
        // stored flags.
        QCOMPARE(data.core->miscData()->flags(), quint64(1));
    }

    void secondRunWritesNothing()
    {
        writeOldData();
        QVERIFY(import());
        const QString after = databaseDump(dbPath());
        // False because the import is marked as done. Comparing the dumps shows that opening the
        // databases again changed no row either.
        QVERIFY(!import());
        QCOMPARE(databaseDump(dbPath()), after);
    }

    // A save refused anywhere keeps nothing: the next run imports all.
    void failedSaveRollsBack_data()
    {
        // Each row names the table whose insert is refused and the SQL condition for it, so that
        // the import breaks at a different stage.
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("when");
        // The condition 1 is true for any row, so the first insert fails.
        QTest::newRow("first download") << "downloads" << "1";
        QTest::newRow("a setting") << "Settings" << "NEW.Name = 'Http_ProxyPort'";
        // "Music" is matched to an existing tag, so the refusal comes at the tag that is really
        // new, with other work already done.
        QTest::newRow("a tag, mid-way") << "tags" << "NEW.name = 'Films'";
        QTest::newRow("the done mark") << "miscData" << "NEW.name = 'flags'";
    }

    void failedSaveRollsBack()
    {
        QFETCH(QString, table);
        QFETCH(QString, when);
        writeOldData();
        writeCurrentData();
        // Created after writeCurrentData(), whose own inserts it would refuse as well.
        // RAISE(ABORT) undoes only the failing statement and leaves the transaction open, so the
        // earlier saves vanish only if the import itself gives the transaction up.
        QVERIFY(databaseExec(dbPath(), QStringLiteral("CREATE TRIGGER failtags BEFORE INSERT ON \"%1\" WHEN %2 "
                                                  "BEGIN SELECT RAISE(ABORT, 'refused'); END").arg(table, when)));
        const QString before = databaseDump(dbPath());
        // The settings file is outside the SQL transaction and is compared separately: a refused
        // import must not leave a theme behind in it.
        const QByteArray iniBefore = vlt6FileBytes(iniPath());
        QVERIFY(!import(QtSystemTheme::Dark));
        QCOMPARE(databaseDump(dbPath()), before);
        QCOMPARE(vlt6FileBytes(iniPath()), iniBefore);

        // With the trigger gone the same import must succeed in full, which it could not if the
        // failed run had left its done mark.
        QVERIFY(databaseExec(dbPath(), QStringLiteral("DROP TRIGGER failtags")));
        QVERIFY(import(QtSystemTheme::Dark));
        Vlt6Data data;
        QCOMPARE(data.core->miscData()->flags(), quint64(7));
        QCOMPARE(data.downloadsTable->loadAll().size(), 3);
        // The old choice is dark and so is the system here, hence "system".
        QCOMPARE(QSettings(iniPath(), QSettings::IniFormat).value(QStringLiteral("theme")).toString(),
                 QStringLiteral("system"));
    }
};

// Makes a QCoreApplication, so the tests run without a display. The moc include that follows is
// needed because the Q_OBJECT class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TstDataImportManager)
#include "tst_dataimportmanager.moc"
