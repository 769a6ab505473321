/*
 * Feeds Vlt5Data whole, odd, locked and damaged databases and checks what it makes of them. Each
 * test writes vlt.sqlite below a temporary folder and then constructs Vlt5Data, which finds the
 * file through XDG_DATA_HOME and does its reading in the constructor, so init() has to set that
 * variable first. Fixtures that write the file end before the reading starts, and results are then
 * checked as plain fields. Where the file must stay untouched, digests from before and after are
 * compared. For the lock tests a python3 child holds the database while it is being read.
 */
#include <QtTest>

#include <QCryptographicHash>
#include <QProcess>
#include <unistd.h>

#include "settingsmgr.h"
#include "singlethreadeddbprovider.h"
#include "vlt5data.h"
#include "vlt5fixture.h"
#include "testrequiredtools.h"

namespace {

// A file that cannot be opened, such as a missing one or a folder, gives an empty array, while an
// empty file gives the digest of no bytes. Comparing two digests therefore also notices a file
// that appeared in between.
QByteArray fileDigest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

} // namespace

// The previous version's data found in XDG_DATA_HOME/Veltrane and read whole.
class TstVlt5Data : public QObject
{
    Q_OBJECT
private:
    // Replaced by init() for each test and each data row; destroying the old object removes its
    // folder with the database in it.
    std::unique_ptr<QTemporaryDir> m_home;

    QString folder() const { return m_home->filePath(QStringLiteral("Veltrane")); }
    QString database() const { return folder() + QStringLiteral("/vlt.sqlite"); }

private slots:
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        // Vlt5Data has no path argument, so the variable must point at the new folder before one
        // is constructed.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home->path()));
        // SQLite creates a database file but not the folders above it, so the fixture needs this
        // one to exist.
        QDir().mkpath(folder());
    }

    void versions_data()
    {
        // A row sets at most one of the three flags, and a row with none set expects a valid
        // database.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QVariant>("version");
        QTest::addColumn<bool>("missing");
        QTest::addColumn<bool>("invalid");
        QTest::addColumn<bool>("tooOld");
        // Only 14 is accepted: 13 counts as too old, but 15 counts as invalid.
        QTest::newRow("13") << "db" << QVariant(13) << false << false << true;
        QTest::newRow("14") << "db" << QVariant(14) << false << false << false;
        QTest::newRow("15") << "db" << QVariant(15) << false << true << false;
        // Text that is no number lands among the too old versions, as a 0 would, while the text
        // "14" is as good as the number.
        QTest::newRow("text x") << "db" << QVariant(QStringLiteral("x")) << false << false << true;
        QTest::newRow("text 14") << "db" << QVariant(QStringLiteral("14")) << false << false << false;
        QTest::newRow("no row") << "db" << QVariant() << false << true << false;
        QTest::newRow("no dbversion table") << "nodbversion" << QVariant() << false << true << false;
        // Missing means that nothing has that path. A garbage file, an empty one or a folder is
        // there but cannot be used, so it is invalid instead.
        QTest::newRow("no file") << "none" << QVariant() << true << false << false;
        QTest::newRow("garbage file") << "garbage" << QVariant() << false << true << false;
        QTest::newRow("empty file") << "empty" << QVariant() << false << true << false;
        QTest::newRow("folder named vlt.sqlite") << "folder" << QVariant() << false << true << false;
    }
    void versions()
    {
        QFETCH(QString, kind);
        QFETCH(QVariant, version);
        QFETCH(bool, missing);
        QFETCH(bool, invalid);
        QFETCH(bool, tooOld);
        if (kind == QLatin1String("db")) {
            Vlt5Fixture db(database());
            db.setVersion(version);
        } else if (kind == QLatin1String("nodbversion")) {
            // The full schema is there but no version is written, which must not pass for version
            // 14.
            Vlt5Fixture db(database());
            db.createSchema();
        } else if (kind == QLatin1String("garbage") || kind == QLatin1String("empty")) {
            QFile file(database());
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The 27 characters repeated 200 times make 5400 bytes, well over SQLite's 100-byte
            // header, so the file is refused for its content and not for being short.
            if (kind == QLatin1String("garbage"))
                file.write(QByteArray("this is no database at all\n").repeated(200));
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(database()));
        }
        const QByteArray before = fileDigest(database());
        {
            // The scope destroys the reader before the digest and the connection are checked
            // below.
            Vlt5Data data;
            QCOMPARE(data.databaseMissing, missing);
            QCOMPARE(data.databaseInvalid, invalid);
            QCOMPARE(data.databaseTooOld, tooOld);
            QCOMPARE(data.isValid(), !missing && !invalid && !tooOld);
            QCOMPARE(data.previewsDir.absolutePath(), folder() + QStringLiteral("/previewcache"));
            QCOMPARE(data.updatesDir.absolutePath(), folder() + QStringLiteral("/updates"));
            // settingsMgr is set only for a valid database, so callers must ask isValid() before
            // using it.
            QCOMPARE(bool(data.settingsMgr), data.isValid());
        }
        // The two kinds left out are real databases, to which reading may add missing tables; the
        // rest must keep their bytes.
        if (kind != QLatin1String("db") && kind != QLatin1String("nodbversion"))
            QCOMPARE(fileDigest(database()), before);
        // SQLite creates a missing file when it opens one for writing, so this makes sure that
        // looking for the database leaves none behind.
        if (kind == QLatin1String("none"))
            QVERIFY(!QFile::exists(database()));
        // The named connection must be gone with the object, or it would still be registered when
        // the next Vlt5Data is built.
        QVERIFY(!QSqlDatabase::contains(QStringLiteral("VLTDatabaseConnection")));
    }

    void settingsOnlyFillsTheSettingsOnly()
    {
        QVERIFY(Vlt5Fixture::writeSample(database()));
        // The argument limits reading to the settings. The sample does hold downloads, tags and
        // more, as fullRead() shows, so the empty containers below mean skipped and not absent.
        Vlt5Data data(true);
        QVERIFY(data.isValid());
        QVERIFY(data.settingsMgr);
        QCOMPARE(data.settingsMgr->textByName("ExpectingUpdateToVersion"), QStringLiteral("6.36.0.7128"));
        QVERIFY(data.downloadInfos.isEmpty() && data.infoRequests.isEmpty() && data.torrents.isEmpty());
        QVERIFY(data.batchChildren.isEmpty() && data.tagInfos.isEmpty() && data.authCredentials.isEmpty());
        // These two are pointers and stay null when only settings are read, so they need a check
        // before use.
        QVERIFY(!data.partialFileNameModifiers && !data.streamFormatInfos);
    }

    void fullRead()
    {
        QVERIFY(Vlt5Fixture::writeSample(database()));
        Vlt5Data data;
        QVERIFY(data.isValid());
        QCOMPARE(data.downloadInfos.size(), 3);
        QCOMPARE(data.infoRequests.size(), 1);
        // value() returns a default-constructed entry for an id that is not there, so a lost row
        // shows up as a wrong field and not as a crash.
        QVERIFY(data.downloadInfos.value(1).hasPartialFileName());
        QCOMPARE(data.downloadInfos.value(3).videoInfo.videoFormat, QStringLiteral("137"));
        QCOMPARE(data.videoInfoRequests.size(), 1);
        QCOMPARE(data.torrents.value("abcdef").magnetUri, QStringLiteral("magnet:?xt=urn:btih:abcdef"));
        QCOMPARE(data.torrentsSessionState, QByteArray("d5:statee"));
        QCOMPARE(data.batchDownloadInfos.value(7).name, QStringLiteral("batch"));
        QCOMPARE(data.authCredentials.size(), 1);
        QCOMPARE(data.urlFolderPairs.size(), 1);
        // 0x41 has bits 0 and 6 set, so losing either end of the mask would show.
        QCOMPARE(data.downloadsSchedules.value(1).daysEnabled, 0x41);
        QCOMPARE(data.contentTypeFolders.value(1), QByteArray("/tmp/video"));
        QCOMPARE(data.folderHistory, QStringList{QStringLiteral("/tmp/h")});
        QCOMPARE(data.tagInfos.value(1).title, QStringLiteral("work"));
        QCOMPARE(data.streamFormatInfos->size(), 64);
        QCOMPARE(data.downloadsSections.value(1).size(), 1);
    }

    // Only unfinished plain downloads with ranges get sections; each batch
    // child keeps the table it came from, downloads first.
    void sectionsAndBatchChildren()
    {
        {
            Vlt5Fixture db(database());
            db.createSchema();
            db.setVersion(14);
            // Writes only the columns that decide about sections and batches; the same ids may be
            // used in both tables.
            const auto row = [&](const char* table, int id, int type, qint64 length, int batch) {
                db.insert(QString::fromLatin1(table), {{"id", id}, {"type", type}, {"contentLength", length}, {"batchDownloadId", batch}});
            };
            // Of these, only downloads 1 and 4 end up with sections. Download 2 has length 0, 3
            // has type 1, 5 gets no ranges, and 6 exists only as an info request.
            row("downloads", 1, 0, -1, 9);
            row("downloads", 2, 0, 0, 9);
            row("downloads", 3, 1, -1, 0);
            row("downloads", 4, 0, 100, 0);
            row("downloads", 5, 0, -1, 0);
            row("inforequests", 1, 0, -1, 9);
            row("inforequests", 6, 0, -1, 8);
            for (int id : {1, 2, 3, 4, 6})
                db.insert(QStringLiteral("sections"), {{"downloadId", id}, {"offset", 0}, {"length", 10}});
            // A second range for download 1, so that the grouping by download is tested with more
            // than one entry.
            db.insert(QStringLiteral("sections"), {{"downloadId", 1}, {"offset", 10}, {"length", 5}});
        }
        Vlt5Data data;
        QVERIFY(data.isValid());
        QCOMPARE(data.downloadsSections.keys().size(), 2);
        QCOMPARE(data.downloadsSections.value(1).size(), 2);
        QCOMPARE(data.downloadsSections.value(4).size(), 1);
        QVERIFY(!data.downloadsSections.contains(5));
        // Batch 9 holds downloads 1 and 2 and info request 1. The two entries with id 1 differ
        // only in their table, so the id alone does not identify a child.
        const auto nine = data.batchChildren.value(9);
        QCOMPARE(nine.size(), 3);
        // The info request must come last, after both downloads. The order of the downloads
        // between themselves is left open, so those are looked up with contains().
        QCOMPARE(nine.at(2), (Vlt5BatchChild{Vlt5BatchChild::InfoRequests, 1}));
        QVERIFY(nine.contains(Vlt5BatchChild{Vlt5BatchChild::Downloads, 1}));
        QVERIFY(nine.contains(Vlt5BatchChild{Vlt5BatchChild::Downloads, 2}));
        QCOMPARE(data.batchChildren.value(8), (QList<Vlt5BatchChild>{{Vlt5BatchChild::InfoRequests, 6}}));
    }

    void earlyFileGetsMissingTables()
    {
        {
            // The version is the accepted 14 but only an early form of the downloads table is
            // created, so a matching version does not prove that all tables are there.
            Vlt5Fixture db(database());
            db.setVersion(14);
            db.createEarlyDownloadsSchema(QStringLiteral("downloads"));
            db.insert(QStringLiteral("downloads"), {{"id", 1}, {"type", 0}});
        }
        {
            Vlt5Data data;
            QCOMPARE(data.downloadInfos.size(), 1);
            QVERIFY(data.infoRequests.isEmpty());
            QVERIFY(data.tagInfos.isEmpty());
        }
        // Opened after the reader is gone, this separate connection shows that the tables were
        // written to the file itself.
        SingleThreadedDBProvider provider(database(), QStringLiteral("conn-check"));
        for (const char* table : {"inforequests", "videorequests", "inforequests_videorequests", "Torrents", "sections",
                                  "BatchDownloads", "folders_history", "settings", "tags"})
            QVERIFY2(!provider.tableColumns(QString::fromLatin1(table)).empty(), table);
        // A downloads table that already exists must be brought up to date too, not just the
        // tables that were absent.
        QVERIFY(provider.tableColumns(QStringLiteral("downloads")).count(QStringLiteral("pauseReason")));
    }

    // Values of every wrong kind: each reads as its empty value.
    void badValues()
    {
        {
            Vlt5Fixture db(database());
            db.createSchema();
            db.setVersion(14);
            const QByteArray big(10 * 1024 * 1024, 'z');
            // SQLite lets a column hold a value of another type, so text, a blob or a fraction can
            // turn up where a number is expected. The dates are close to the 64-bit limits, where
            // converting or adding could overflow.
            db.insert(QStringLiteral("downloads"),
                      {{"id", 1}, {"type", "text"}, {"state", QByteArray("\xff\xfe", 2)}, {"name", big},
                       {"createdDate", "yesterday"}, {"completedDate", qint64(9223372036854775807LL)},
                       {"lastModifiedDate", qint64(-9223372036854775807LL)}, {"contentLength", 1.5},
                       {"cookies", big}, {"tags", big}, {"priority", "high"}, {"batchDownloadId", 1e300}});
            // With only the id given, the other columns fall back to what the table and the reader
            // supply; below, type must read as 0 and priority as 2.
            db.insert(QStringLiteral("downloads"), {{"id", 2}});
            // This color needs 33 bits, one more than an unsigned 32-bit value holds.
            db.insert(QStringLiteral("tags"), {{"id", 1}, {"color", qint64(0x1FFFFFFFFLL)}});
            // 0x1000000 is one above the largest 24-bit color. Its lower 24 bits are all zero, so
            // it must read as black.
            db.insert(QStringLiteral("tags"), {{"id", 2}, {"color", 0x1000000}});
            db.insert(QStringLiteral("auth_credentials"), {{"host", "h"}, {"username", big}, {"password", big}});
            db.insert(QStringLiteral("downloads_schedule"), {{"id", 1}, {"task", big}, {"taskAction", QByteArray("\0\0", 2)}});
            db.insert(QStringLiteral("TorrentsSessions"), {{"Id", QVariant()}, {"State", QVariant()}});
            db.insert(QStringLiteral("BatchDownloads"), {{"Id", "x"}, {"CreationDate", "never"}});
            db.setSetting(QStringLiteral("AdditionalExtension"), big);
        }
        Vlt5Data data;
        // Bad values empty their own fields or drop their own entry, but must not make the whole
        // database invalid.
        QVERIFY(data.isValid());
        QCOMPARE(data.downloadInfos.size(), 2);
        QCOMPARE(data.downloadInfos.value(1).type, 0);
        // The 10 MB name is kept at full length; size alone is no reason to drop a value.
        QCOMPARE(data.downloadInfos.value(1).name.size(), 10 * 1024 * 1024);
        QCOMPARE(data.downloadInfos.value(2).type, 0);
        QCOMPARE(data.downloadInfos.value(2).priority, 2);
        QCOMPARE(data.tagInfos.value(2).color, QColor(0, 0, 0));
        // Alpha 255 means opaque: the surplus high bits of the stored number must not end up as
        // transparency.
        QCOMPARE(data.tagInfos.value(1).color.alpha(), 255);
        // Unlike the downloads, a schedule with an unusable task is left out altogether.
        QVERIFY(data.downloadsSchedules.isEmpty());
        QVERIFY(data.torrentsSessionState.isEmpty());
    }

    void lockedByAnotherProcess()
    {
        QVERIFY(Vlt5Fixture::writeSample(database()));
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        TEST_REQUIRE(testMissing(python.isEmpty(), "python3 holds the lock and is not installed"));
        QProcess holder;
        // With isolation_level=None Python opens no transactions by itself, so the explicit BEGIN
        // EXCLUSIVE takes the lock at once and keeps it. The child prints only after that, then
        // blocks on its input until the test closes the channel.
        holder.start(python, {QStringLiteral("-c"), QStringLiteral("import sqlite3,sys\n"
                                                                   "c=sqlite3.connect(sys.argv[1],isolation_level=None)\n"
                                                                   "c.execute('BEGIN EXCLUSIVE')\n"
                                                                   "print('locked',flush=True)\n"
                                                                   "sys.stdin.read()\n"),
                             database()});
        // Waiting for the printed word makes sure that the lock is held before reading starts.
        QVERIFY(holder.waitForReadyRead(10000));
        QElapsedTimer timer;
        timer.start();
        {
            Vlt5Data data;
            // A lock that reading cannot pass reads as a file that does not answer.
            QVERIFY(data.databaseInvalid);
        }
        // Closing the child's input ends its read(), so it exits and the lock goes with it.
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(10000));
        // The time covers the wait on the lock and the end of the child; a reader that kept
        // retrying would go over the 30 seconds.
        QVERIFY2(timer.elapsed() < 30000, "waited too long on the lock");
    }

    void writeLockedReadsOn()
    {
        QVERIFY(Vlt5Fixture::writeSample(database()));
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        TEST_REQUIRE(testMissing(python.isEmpty(), "python3 holds the lock and is not installed"));
        QProcess holder;
        // BEGIN IMMEDIATE reserves writing but still lets others read, so unlike under the
        // exclusive lock the data must come through in full.
        holder.start(python, {QStringLiteral("-c"), QStringLiteral("import sqlite3,sys\n"
                                                                   "c=sqlite3.connect(sys.argv[1],isolation_level=None)\n"
                                                                   "c.execute('BEGIN IMMEDIATE')\n"
                                                                   "print('locked',flush=True)\n"
                                                                   "sys.stdin.read()\n"),
                             database()});
        QVERIFY(holder.waitForReadyRead(10000));
        {
            Vlt5Data data;
            // The reader cannot write to the database now, and that must not count as a failure.
            QVERIFY(data.isValid());
            QCOMPARE(data.downloadInfos.size(), 3);
            QCOMPARE(data.settingsMgr->textByName("ExpectingUpdateToVersion"), QStringLiteral("6.36.0.7128"));
        }
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(10000));
    }

    void readOnlyFileReadsOn()
    {
        {
            Vlt5Fixture db(database());
            db.setVersion(14);
            db.setSetting(QStringLiteral("AutoStart"), QStringLiteral("0"));
        }
        QFile::setPermissions(database(), QFileDevice::ReadOwner);
        // The folder loses its write permission as well, since SQLite puts its journal next to the
        // database; the execute bit stays so that the file can still be reached.
        QFile::setPermissions(folder(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        // Root may write in spite of the permission bits, so the test would prove nothing for that
        // user.
        if (::access(QFile::encodeName(database()).constData(), W_OK) == 0) {
            // QSKIP leaves the function, so the folder must be writable again before it; otherwise
            // the temporary folder could not be cleared away.
            QFile::setPermissions(folder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            QSKIP("this user writes read-only files (root)");
        }
        const QByteArray before = fileDigest(database());
        {
            Vlt5Data data;
            QVERIFY(data.isValid());
            QCOMPARE(data.settingsMgr->textByName("AutoStart"), QStringLiteral("0"));
            QVERIFY(data.downloadInfos.isEmpty());
        }
        QCOMPARE(fileDigest(database()), before);
        // Given back so that QTemporaryDir can delete the database inside.
        QFile::setPermissions(folder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void damagedFiles_data()
    {
        // A cut of 0 keeps the full length and a flipAt of -1 changes no bytes, so each row does
        // one kind of damage.
        QTest::addColumn<int>("cut");
        QTest::addColumn<int>("flipAt");
        QTest::newRow("truncated to one page") << 4096 << -1;
        // 6000 bytes are one page of 4096 and 1904 bytes of the next, so the file ends inside a
        // page.
        QTest::newRow("truncated mid page") << 6000 << -1;
        // Bytes 20 to 83 lie inside SQLite's 100-byte header but after its 16-byte signature, so
        // the file still looks like a database.
        QTest::newRow("header damaged") << 0 << 20;
        // With pages of 4096 bytes, 4200 is 104 bytes into the second page; the first one stays
        // whole.
        QTest::newRow("second page damaged") << 0 << 4200;
    }
    void damagedFiles()
    {
        QFETCH(int, cut);
        QFETCH(int, flipAt);
        QVERIFY(Vlt5Fixture::writeSample(database()));
        QFile file(database());
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        if (cut > 0)
            bytes.truncate(cut);
        // XOR with a nonzero value changes every byte it touches, so none of the 64 stays as it
        // was by chance; the size check keeps the loop inside the array.
        if (flipAt >= 0)
            for (int i = flipAt; i < flipAt + 64 && i < bytes.size(); ++i)
                bytes[i] = char(bytes[i] ^ 0x5A);
        // Emptying the file first keeps the old tail from surviving behind shorter content, and it
        // also moves the position, left at the end by readAll(), back to the start.
        file.resize(0);
        file.write(bytes);
        // Closing flushes the buffered bytes, so the reader sees the damaged content.
        file.close();
        // How far reading gets depends on which bytes were hit, so each outcome but a missing file
        // is accepted, as long as the constructor returns.
        Vlt5Data data;
        // Whatever it could read, it went on.
        QVERIFY(data.databaseInvalid || data.isValid() || data.databaseTooOld);
    }
};

QTEST_GUILESS_MAIN(TstVlt5Data)
#include "tst_vlt5data.moc"
