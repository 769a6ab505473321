/*
 * Runs WwwDownload against a local pyftpdlib server that serves a temporary directory, and judges
 * each run from three sides: the download's record, the bytes on disk and the commands the server
 * logged. A test writes a file with a fixed time, starts a server, hands the download a record
 * through setInfo() and then issues a query or start. The resume tests first break off a throttled
 * transfer, note the bytes done, and start again. The offset in the server's log must then equal
 * that number. Tests that replace the server keep its port, since the record's URL holds it.
 */
#include "inet/qt/download/services/abstractdownloadsautoretrymanager.h"
#include "pyftpdlibserver.h"
#include "testrequiredtools.h"
#include "testlogcapture.h"
#include "wwwdownload.h"
#include "wwwtestruns.h"

#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>

namespace {

// The login check further down looks for this name spelled out in the server's log text, so a new
// value has to be changed there too.
const QString kFtpUser = QStringLiteral("u");
const QString kFtpPassword = QStringLiteral("p");
// A time no test run shares with the clock.
const QDateTime kFtpFileTime(QDate(2024, 3, 4), QTime(5, 6, 7), Qt::UTC);

// Returns false on a failed open, a short write or a time that could not be set, so callers wrap
// it in QVERIFY.
bool writeServedFile(const QString& path, const QByteArray& data, const QDateTime& time = kFtpFileTime)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        return false;
    // Closing first gets the buffered bytes to disk; a flush after the time was set would move the
    // modification time to now. The second open is ReadWrite because WriteOnly alone would
    // truncate the file just written.
    f.close();
    return f.open(QIODevice::ReadWrite) && f.setFileTime(time, QFileDevice::FileModificationTime);
}

// The tests pass a writeLimit of 0 where data should come at once, and a positive one where a
// transfer must last long enough to be broken off.
PyftpdlibServer::Options ftpOptions(const QString& root, qint64 writeLimit = 0, bool refuseRest = false)
{
    PyftpdlibServer::Options o;
    o.root = root;
    o.users = {{kFtpUser, kFtpPassword}};
    o.writeLimit = writeLimit;
    o.refuseRest = refuseRest;
    return o;
}

// An empty folder leaves the destination at its defaults, which is enough for a query that is
// expected to fail.
AbstractDownloadPersistentInfo ftpRecord(const PyftpdlibServer& server, const QByteArray& path, const QString& folder)
{
    AbstractDownloadPersistentInfo info;
    info.source.url = QUrl(QString::fromLatin1(server.url(path, kFtpUser, kFtpPassword)));
    if (!folder.isEmpty()) {
        info.destination.type = DdtFolder;
        info.destination.path = folder;
    }
    return info;
}

// The commands of the server's log from `from` on whose verb is `verb`.
QStringList ftpCommands(const PyftpdlibServer& server, const QString& verb, qsizetype from = 0)
{
    QStringList out;
    // A caller passes the command count taken before a second start as `from`, which keeps the
    // first run's REST and RETR out of the result.
    const QStringList all = server.commands().mid(from);
    for (const QString& c : all)
        if (c.section(QLatin1Char(' '), 0, 0).compare(verb, Qt::CaseInsensitive) == 0)
            out.append(c);
    return out;
}

} // namespace

// The web module over FTP against pyftpdlib: what a query learns of a file, and
// transfers that resume at the bytes already on disk or start over once when
// they cannot.
class TestWwwFtp : public QObject
{
    Q_OBJECT
private slots:
    // QtTest calls this before each test function and each data row, so the requirement is checked
    // before a server is started.
    void init()
    {
        TEST_REQUIRE(PyftpdlibServer::missingReason());
    }

    void queryAsksSizeTimeAndRestAndFetchesNothing_data()
    {
        // The record's resumeSupport becomes 1 once the server accepts a REST and 2 once it
        // refuses one.
        QTest::addColumn<bool>("refuseRest");
        QTest::addColumn<int>("resumeSupport");
        QTest::newRow("REST answered") << false << 1;
        QTest::newRow("REST refused") << true << 2;
    }

    void queryAsksSizeTimeAndRestAndFetchesNothing()
    {
        QFETCH(bool, refuseRest);
        QFETCH(int, resumeSupport);
        QTemporaryDir root;
        const QByteArray data = randomBytes(100000, 1);
        QVERIFY(writeServedFile(root.filePath("f.bin"), data));
        PyftpdlibServer server(ftpOptions(root.path(), 0, refuseRest));
        QVERIFY2(server.isRunning(), qPrintable(server.logText()));
        QTemporaryDir folder;
        WwwDownload d(1);
        QVERIFY(d.setInfo(ftpRecord(server, "/f.bin", folder.path())));
        // A true result from run() does not mean success: the missing-file test gets true as well
        // and finds its failure in lastError(). Hence the separate error check.
        QVERIFY(run(d, AdcQueryInfo));
        QVERIFY2(!d.info().hasError(), d.info().lastError->description.c_str());
        // value(0) yields a default entry when the list is empty, so a query that found no file
        // fails the comparisons below instead of reading out of range.
        const AbstractDownloadFileInfo file = d.info().files.value(0);
        QCOMPARE(file.path, QStringLiteral("f.bin"));
        QCOMPARE(file.size, data.size());
        QCOMPARE(file.lastModified.toUTC(), kFtpFileTime);
        QCOMPARE(d.info().resumeSupport, resumeSupport);
        QVERIFY(d.info().flags & AbstractDownloadPersistentInfo::FlagCanDetectRemoteResourceChanges);
        QCOMPARE(ftpCommands(server, "SIZE"), QStringList{"SIZE f.bin"});
        QCOMPARE(ftpCommands(server, "MDTM"), QStringList{"MDTM f.bin"});
        // Offset 0 is a probe: it shows whether the server takes REST at all without any data
        // being requested.
        QCOMPARE(ftpCommands(server, "REST"), QStringList{"REST 0"});
        QVERIFY2(ftpCommands(server, "RETR").isEmpty(), qPrintable(server.commands().join("; ")));
        QVERIFY(QDir(folder.path()).isEmpty());
    }

    void queryOfAMissingFileFails()
    {
        QTemporaryDir root;
        PyftpdlibServer server(ftpOptions(root.path()));
        QVERIFY2(server.isRunning(), qPrintable(server.logText()));
        WwwDownload d(1);
        QVERIFY(d.setInfo(ftpRecord(server, "/missing.bin", {})));
        QVERIFY(run(d, AdcQueryInfo));
        QCOMPARE(d.lastError().category, std::string("libcurl"));
        // The error code is libcurl's own result code, unchanged, with the category naming where
        // it came from.
        QCOMPARE(d.lastError().code, int(CURLE_REMOTE_FILE_NOT_FOUND));
    }

    // The kill leaves the record a second behind the file; the next start asks REST at the
    // record's bytes and the server sends the rest only.
    void killedMidwayResumesAtTheRecordedBytes()
    {
        QTemporaryDir root;
        // 4 MiB against a write limit of 1 MiB keeps the transfer going long enough to be killed
        // part way.
        const QByteArray data = randomBytes(4 << 20, 2);
        QVERIFY(writeServedFile(root.filePath("k.bin"), data));
        PyftpdlibServer server(ftpOptions(root.path(), 1 << 20));
        QVERIFY2(server.isRunning(), qPrintable(server.logText()));
        QTemporaryDir dir;
        const AbstractDownloadPersistentInfo saved =
            recordLeftByKill(server.url("/k.bin", kFtpUser, kFtpPassword), dir.path(), 500000);
        const qint64 done = saved.files.value(0).doneBytes();
        // Both bounds matter: at 0 there would be no resume to test, and at the full size nothing
        // would be left to fetch.
        QVERIFY(done > 0 && done < data.size());

        const qsizetype before = server.commands().size();
        WwwDownload d(1);
        QVERIFY(d.setInfo(saved));
        QVERIFY(run(d, AdcStart, 30000));
        QVERIFY2(!d.info().hasError(), d.info().lastError->description.c_str());
        QCOMPARE(sha256(fileBytes(d.info().filePath(0, true))), sha256(data));
        QCOMPARE(ftpCommands(server, "REST", before), QStringList{QStringLiteral("REST %1").arg(done)});
        QCOMPARE(ftpCommands(server, "RETR", before).size(), 1);
        // The first RETR, cut by the kill, and the second, whole.
        QTRY_COMPARE(server.sent().size(), 2);
        QList<PyftpdlibServer::Sent> sent = server.sent();
        // Orders by outcome, false before true, so the checks don't depend on the order in which
        // the server reported the two transfers.
        std::sort(sent.begin(), sent.end(), [](const auto& a, const auto& b) { return a.completed < b.completed; });
        QVERIFY(!sent[0].completed && sent[1].completed);
        // Had 1000000 bytes been recorded, the second transfer would have to be exactly 4194304 -
        // 1000000 = 3194304 bytes; a restart from zero would show the full size.
        QCOMPARE(sent[1].bytes, data.size() - done);
        QCOMPARE(d.info().resumeSupport, 1);
    }

    // What changed while the download stood still shows in the file's size and time
    // only; a server without REST cannot resume. Either way the file starts over once,
    // and the log says why.
    void aChangedOrUnresumableFileStartsOverOnce_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("logged");
        // Whether the offset was offered, the files the server began to send, and what the
        // record then says of resuming (no query ran: 0 until a REST is answered).
        QTest::addColumn<bool>("restSent");
        QTest::addColumn<int>("retrs");
        QTest::addColumn<int>("resumeSupport");
        QTest::newRow("unchanged") << "" << "" << true << 1 << 1;
        // Two RETRs but one REST: the first RETR follows the offered offset, the change is
        // noticed, and the second fetches from the start without a REST.
        QTest::newRow("new time") << "time" << "the file changed on the server" << true << 2 << 1;
        QTest::newRow("new size") << "size" << "the file changed on the server" << true << 2 << 1;
        // libcurl sees the size below the offset and asks no REST.
        QTest::newRow("shorter than the bytes here") << "shorter" << "the file changed on the server" << false << 1
                                                     << 0;
        // The refused REST is not followed by a RETR of its own, so the single RETR is the one
        // that starts over.
        QTest::newRow("REST refused") << "norest" << "the server cannot resume the file" << true << 1 << 2;
    }

    void aChangedOrUnresumableFileStartsOverOnce()
    {
        QFETCH(QString, change);
        QFETCH(QString, logged);
        QFETCH(bool, restSent);
        QFETCH(int, retrs);
        QFETCH(int, resumeSupport);
        TestLogCapture log;
        QTemporaryDir root;
        const QString served = root.filePath("c.bin");
        QByteArray data = randomBytes(2 << 20, 3);
        QVERIFY(writeServedFile(served, data));
        const bool refuseRest = change == QLatin1String("norest");
        // Held by pointer so that it can be destroyed mid-test, which frees its port for the
        // second server.
        auto slow = std::make_unique<PyftpdlibServer>(ftpOptions(root.path(), 256 << 10, refuseRest));
        QVERIFY2(slow->isRunning(), qPrintable(slow->logText()));
        QTemporaryDir folder;
        WwwDownload d(1);
        d.setProgressInterval(20);
        QVERIFY(d.setInfo(ftpRecord(*slow, "/c.bin", folder.path())));
        // doCommand() returns while the transfer is under way, whereas run() would wait for it to
        // end and leave nothing to stop.
        d.doCommand(AdcStart);
        QVERIFY(waitFor([&] { return d.info().files.value(0).doneBytes() > 300000; }));
        QVERIFY(run(d, AdcStop));
        // Read only after the stop has finished, when the count no longer moves; it is the offset
        // expected in the REST below.
        const qint64 done = d.info().files[0].doneBytes();
        QVERIFY(done < data.size());
        // The rest comes at once from the same address.
        PyftpdlibServer::Options fast = ftpOptions(root.path(), 0, refuseRest);
        // The port has to be read before reset() destroys the server, and reset() has to come
        // before the new server binds it.
        fast.port = slow->port();
        slow.reset();
        PyftpdlibServer server(fast);
        QVERIFY2(server.isRunning(), qPrintable(server.logText()));

        if (change == QLatin1String("time")) {
            // Same bytes, 60 seconds later: only the time can give the change away. The two size
            // rows do the reverse and keep the default time.
            QVERIFY(writeServedFile(served, data, kFtpFileTime.addSecs(60)));
        } else if (change == QLatin1String("size")) {
            data = randomBytes(3 << 20, 4);
            QVERIFY(writeServedFile(served, data));
        } else if (change == QLatin1String("shorter")) {
            // The wait above let more than 300000 bytes arrive, so 100000 is sure to lie below the
            // resume offset.
            data = randomBytes(100000, 5);
            QVERIFY(writeServedFile(served, data));
        }
        const qsizetype before = server.commands().size();
        QVERIFY(run(d, AdcStart, 30000));
        QVERIFY2(!d.info().hasError(), d.info().lastError->description.c_str());
        QVERIFY(d.info().isFinished());
        // `data` now holds the replaced content, so an old beginning joined to a new end would
        // fail the hash.
        QCOMPARE(sha256(fileBytes(folder.filePath("c.bin"))), sha256(data));
        // Starting over has to reuse the same name: a second copy or a leftover partial file would
        // show up here.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{"c.bin"});
        const QString sent = server.commands().mid(before).join(QLatin1String("; "));
        QVERIFY2(ftpCommands(server, "REST", before) ==
                     (restSent ? QStringList{QStringLiteral("REST %1").arg(done)} : QStringList()),
                 qPrintable(sent));
        QVERIFY2(ftpCommands(server, "RETR", before).size() == retrs, qPrintable(sent));
        const QStringList says = log.lines().filter(QStringLiteral("downloading it again from the start"));
        QCOMPARE(says.size(), logged.isEmpty() ? 0 : 1);
        if (!logged.isEmpty())
            QVERIFY2(says.first().contains(logged), qPrintable(says.first()));
        QCOMPARE(d.info().resumeSupport, resumeSupport);
    }

    // The link's password leaves the record's URL and still logs in; a wrong one is refused as
    // a login, for the engine's question.
    void aLinksPasswordLeavesItsUrlAndStillLogsIn_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("lands");
        QTest::newRow("right") << "Xq7-unique-secret" << true;
        QTest::newRow("wrong") << "Xq7-wrong-secret" << false;
    }

    void aLinksPasswordLeavesItsUrlAndStillLogsIn()
    {
        QFETCH(QString, password);
        QFETCH(bool, lands);
        QTemporaryDir root;
        const QByteArray data = randomBytes(200000, 7);
        QVERIFY(writeServedFile(root.filePath("s.bin"), data));
        PyftpdlibServer::Options options = ftpOptions(root.path());
        // A long password replaces the shared one because the last check searches the URL for it,
        // and a single letter like "p" would already be found in "ftp".
        options.users = {{kFtpUser, QStringLiteral("Xq7-unique-secret")}};
        PyftpdlibServer server(options);
        QVERIFY2(server.isRunning(), qPrintable(server.logText()));
        QTemporaryDir folder;
        AbstractDownloadPersistentInfo info;
        info.source.url = QUrl(QString::fromLatin1(server.url("/s.bin", kFtpUser, password)));
        info.destination = {DdtFolder, folder.path(), {}};
        WwwDownload d(1);
        QVERIFY(d.setInfo(info));
        // The password is gone as soon as setInfo() returns, before any command has run, while the
        // user name stays in the URL.
        QCOMPARE(d.info().source.url.toString(), QString::fromLatin1(server.url("/s.bin", kFtpUser)));
        QVERIFY(run(d, AdcQueryInfo));
        // The wrong password is already refused at the query, so this row ends here and never
        // starts a transfer.
        if (!lands) {
            QCOMPARE(d.lastError().category, std::string("libcurl"));
            QCOMPARE(d.lastError().code, int(CURLE_LOGIN_DENIED));
            return;
        }
        QVERIFY2(!d.info().hasError(), d.info().lastError->description.c_str());
        QVERIFY(run(d, AdcStart, 30000));
        QVERIFY2(!d.info().hasError(), d.info().lastError->description.c_str());
        QCOMPARE(sha256(fileBytes(folder.filePath("s.bin"))), sha256(data));
        QVERIFY2(server.logText().contains(QLatin1String("USER 'u' logged in.")), qPrintable(server.logText()));
        QVERIFY(!d.info().source.url.toString().contains(password));
    }

    // A server gone mid-way ends the run with an error the engine retries; the retry's start
    // resumes where the file stood.
    void aDroppedServerEndsForARetryThatResumes()
    {
        QTemporaryDir root;
        const QByteArray data = randomBytes(3 << 20, 6);
        QVERIFY(writeServedFile(root.filePath("r.bin"), data));
        auto server = std::make_unique<PyftpdlibServer>(ftpOptions(root.path(), 1 << 20));
        QVERIFY2(server->isRunning(), qPrintable(server->logText()));
        const quint16 port = server->port();
        QTemporaryDir folder;
        WwwDownload d(1);
        d.setProgressInterval(20);
        QVERIFY(d.setInfo(ftpRecord(*server, "/r.bin", folder.path())));
        // The query settles resumeSupport at 1 before the start, which lets the later check show
        // that the dropped connection did not reset it.
        QVERIFY(run(d, AdcQueryInfo));
        QCOMPARE(d.info().resumeSupport, 1);
        bool ended = false;
        // Latches the first running(false), so a later running(true) cannot hide it. It is
        // connected before the start so that an early end is not missed.
        connect(&d, &WwwDownload::running, this, [&](bool running) { ended = ended || !running; });
        d.doCommand(AdcStart);
        QVERIFY(waitFor([&] { return d.info().files.value(0).doneBytes() > 300000; }));
        server->kill();
        QVERIFY(waitFor([&] { return ended; }, 30000));
        // Taken before the second start, since that run has an outcome of its own.
        const AbstractError dropped = d.lastError();
        QVERIFY2(AbstractDownloadsAutoRetryManager::isErrorAutoRetryAllowedByCore(dropped),
                 qPrintable(QStringLiteral("%1 %2").arg(QString::fromStdString(dropped.category)).arg(dropped.code)));
        QCOMPARE(d.info().resumeSupport, 1);
        const qint64 done = d.info().files[0].doneBytes();
        QVERIFY(done > 0 && done < data.size());

        PyftpdlibServer::Options again = ftpOptions(root.path());
        again.port = port;
        // The new server is constructed before the assignment destroys the old object, so the port
        // is free only because kill() ended the old one earlier.
        server = std::make_unique<PyftpdlibServer>(again);
        QVERIFY2(server->isRunning(), qPrintable(server->logText()));
        QVERIFY(run(d, AdcStart, 30000));
        QVERIFY2(!d.info().hasError(), d.info().lastError->description.c_str());
        QCOMPARE(sha256(fileBytes(folder.filePath("r.bin"))), sha256(data));
        // No starting index is needed: this server object has its own command list, without the
        // REST that the query sent to the first one.
        QCOMPARE(ftpCommands(*server, "REST"), QStringList{QStringLiteral("REST %1").arg(done)});
    }
};

// The tests need an event loop but no windows. The moc include below is required because the
// Q_OBJECT class is defined in a source file, not a header.
QTEST_GUILESS_MAIN(TestWwwFtp)
#include "tst_wwwftp.moc"
