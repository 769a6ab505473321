/*
 * Exercises the portable copy of the program folder, the ZIP archiver for service files and the
 * user bug report, using real files in a temporary folder and a loopback server. The creator and
 * the reporter share one file operations manager and signal running twice per job, at start and
 * end, so two signals mean one finished job and error() can be read. A bug report with logs joins
 * the pieces: the logs are archived in a task first, then sent as a part of a multipart POST.
 * Tests that use the server point the static services address at it and reset it at their end.
 */
#include "appservicesaddress.h"
#include "loopbackservicesaddress.h"
#include "appserverqueryhelper.h"
#include "core/appportableversioncreator.h"
#include "core/appservicefilesarchiver.h"
#include "core/appuserbugreporter.h"
#include "inet/qt/download/abstractdownloadsmodulestools.h"
#include "portableversionmanager.h"
#include "qt/file/qtfileopsthreadsmanager.h"
#include "qt/misc/qtappconfigbase.h"
#include "coretestfoldertree.h"
#include "servicestestmodules.h"
#include "testfiles.h"
#include "wwwtestserver.h"

#include <JlCompress.h>
#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <quazip.h>
#include <quazipfile.h>
#include <quazipfileinfo.h>

namespace {

// A data folder with its logs inside, as the application keeps them.
class FolderTestConfig : public QtAppConfigBase
{
public:
    explicit FolderTestConfig(QString dataDir) : m_dataDir(std::move(dataDir)) {}
    QDir localDataDir() const override { return QDir(m_dataDir); }
    // The logs lie inside the data folder, so an archive of all data contains them as well.
    QDir logsDir() const override { return QDir(m_dataDir + "/logs"); }

private:
    QString m_dataDir;
};

// Maps entry names to their details. QMap sorts its keys, so tests can compare keys() with a
// sorted list whatever the order in the archive. An archive that cannot be opened gives an empty
// map.
QMap<QString, QuaZipFileInfo64> zipEntries(QIODevice* device)
{
    QMap<QString, QuaZipFileInfo64> entries;
    QuaZip zip(device);
    if (!zip.open(QuaZip::mdUnzip))
        return entries;
    for (const QuaZipFileInfo64& info : zip.getFileInfoList64())
        entries.insert(info.name, info);
    return entries;
}

// The parts of a multipart body, split at the boundary of its Content-Type.
QList<QByteArray> formParts(const QByteArray& body, const QByteArray& boundary)
{
    QList<QByteArray> parts;
    const QByteArray delimiter = "--" + boundary;
    qsizetype at = body.indexOf(delimiter);
    while (at >= 0) {
        const qsizetype start = at + delimiter.size();
        // Two dashes right after the delimiter mark the closing one, so no further part follows.
        if (body.mid(start, 2) == "--")
            break;
        const qsizetype next = body.indexOf(delimiter, start);
        // Cuts off the line break after the delimiter and the one before the next delimiter, 2
        // bytes each. With start 10 and next 50, it takes 36 bytes from 12 to 47. Without a next
        // delimiter the body's end is used, and the loop stops because at becomes -1.
        parts.append(body.mid(start + 2, (next < 0 ? body.size() : next) - start - 4));
        at = next;
    }
    return parts;
}

} // namespace

class TstAppPortableAndReports : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void portableCopy();
    void portableCopyRefusals_data();
    void portableCopyRefusals();
    void progressEmittedOncePerPercent();
    void archiveOfDataAndOfLogs();
    void bugReportWithoutAndWithLogs();
    void bugReportOneAtATime();
    void bugReportWithoutWebModule();

private:
    // Created once in initTestCase() and used by all tests that copy files or send reports.
    QSharedPointer<QtFileOpsThreadsManager> m_fileOps;
    // Shared by the tests, so each one works in subfolders with names of its own to keep its file
    // listings independent of the others.
    QTemporaryDir m_dir;
};

void TstAppPortableAndReports::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_fileOps = QSharedPointer<QtFileOpsThreadsManager>::create(QSharedPointer<std::atomic<qint64>>::create(1), false,
                                                                false);
}

void TstAppPortableAndReports::portableCopy()
{
    const QString program = m_dir.filePath("program");
    // The folder mixes what must be copied, the binary and the module, with what must not: .bak
    // files at two levels and the user's data in portabledata.
    writeFile(program + "/vlt", "binary");
    writeFile(program + "/lib/libdownloadsweb.so", "module");
    writeFile(program + "/settings.bak", "old");
    writeFile(program + "/lib/deep.bak", "old");
    writeFile(program + "/portabledata/db.sqlite", "user data");
    auto portable = QSharedPointer<PortableVersionManager>::create(QDir(program), m_dir.filePath("data"));

    QCOMPARE(AppPortableVersionCreator::targetPath("/media/usb"), QString("/media/usb/Veltrane"));
    QCOMPARE(AppPortableVersionCreator::targetPath("/media/usb/"), QString("/media/usb/Veltrane"));

    const QString destination = m_dir.filePath("usb");
    AppPortableVersionCreator creator(portable, m_fileOps);
    QSignalSpy running(&creator, &AppPortableVersionCreator::running);
    QSignalSpy progress(&creator, &AppPortableVersionCreator::progress);
    // The destination folder does not exist yet and is given with a trailing slash; the copy must
    // cope with both.
    creator.create(destination + "/");
    QTRY_COMPARE_WITH_TIMEOUT(running.size(), 2, 20000);
    QCOMPARE(creator.error().code, 0);
    const QString target = destination + "/Veltrane";
    // The .bak files are missing at both levels, while portabledata is there but, as checked next,
    // empty: the copy starts without the user's data.
    QCOMPARE(coreTestFolderTree(target), (QStringList{"lib", "lib/libdownloadsweb.so", "portabledata", "vlt"}));
    QVERIFY(QDir(target + "/portabledata").isEmpty());
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last().at(0).toInt(), 100);
    // Each percentage once, rising.
    for (qsizetype i = 1; i < progress.size(); ++i)
        QVERIFY(progress[i - 1].at(0).toInt() < progress[i].at(0).toInt());
}

// Rows only build paths; the folder itself is written by the test function, which runs after this
// one. An empty destination expects code 2. A relative path, the program folder and a folder
// inside it all expect code 7.
void TstAppPortableAndReports::portableCopyRefusals_data()
{
    QTest::addColumn<QString>("destination");
    QTest::addColumn<int>("code");
    const QString program = m_dir.filePath("program2");
    QTest::newRow("empty") << QString() << 2;
    QTest::newRow("relative") << QString("usb/stick") << 7;
    QTest::newRow("the program folder") << program << 7;
    QTest::newRow("inside the program folder") << program + "/lib" << 7;
}

void TstAppPortableAndReports::portableCopyRefusals()
{
    QFETCH(QString, destination);
    QFETCH(int, code);
    const QString program = m_dir.filePath("program2");
    writeFile(program + "/vlt", "binary");
    writeFile(program + "/lib/a.so", "module");
    // Taken before the attempt, to prove afterwards that a refusal leaves the program folder
    // untouched.
    const QStringList before = coreTestFolderTree(program);
    AppPortableVersionCreator creator(QSharedPointer<PortableVersionManager>::create(QDir(program), QString()),
                                      m_fileOps);
    QSignalSpy running(&creator, &AppPortableVersionCreator::running);
    creator.create(destination);
    // Read without waiting: a refusal still emits both running signals, and does so before
    // create() returns.
    QCOMPARE(running.size(), 2);
    QCOMPARE(creator.error().code, code);
    QCOMPARE(creator.error().category, std::string("GenericError"));
    // Gives a copy that was started by mistake time to leave traces in the folder.
    QTest::qWait(50);
    QCOMPARE(coreTestFolderTree(program), before);
}

void TstAppPortableAndReports::progressEmittedOncePerPercent()
{
    AppPortableVersionCreator creator(QSharedPointer<PortableVersionManager>::create(QDir(m_dir.path()), QString()),
                                      m_fileOps);
    QSignalSpy progress(&creator, &AppPortableVersionCreator::progress);
    // Feeds the pairs 0/0, 0/0, 1/100, 1/100, 2/100, 2/100 and 0/0 to the slot by name. A total of
    // 0 gives no percentage and repeats are dropped, so just 1 and 2 are emitted; the last 0/0
    // must not take progress back to 0.
    for (qint64 bytes : {0, 0, 1, 1, 2, 2, 0})
        QMetaObject::invokeMethod(&creator, "onCopierProgress", Q_ARG(qint64, bytes), Q_ARG(qint64, bytes ? 100 : 0));
    QCOMPARE(progress.size(), 2);
    QCOMPARE(progress[0].at(0).toInt(), 1);
    QCOMPARE(progress[1].at(0).toInt(), 2);
}

void TstAppPortableAndReports::archiveOfDataAndOfLogs()
{
    const QString data = m_dir.filePath("archivedata");
    writeFile(data + "/db.sqlite", QByteArray(4096, 'd'));
    writeFile(data + "/settings.ini", "[General]\n");
    writeFile(data + "/logs/vlt.log", QByteArray(20000, 'l'));
    QByteArray noise(2000, Qt::Uninitialized);
    // Fills the file with a repeatable pattern (13, 151, 38 and so on) that restarts after 251
    // bytes, so the unpacked copy can be compared byte for byte.
    for (qsizetype i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) % 251);
    writeFile(data + "/logs/old/noise.log", noise);
    AppServiceFilesArchiver archiver(QSharedPointer<FolderTestConfig>::create(data));

    QBuffer logs;
    QVERIFY(logs.open(QIODevice::WriteOnly));
    // With true, only the logs folder is archived, and names are relative to it: vlt.log has no
    // logs/ prefix. The target device must already be open for writing.
    QVERIFY(archiver.archive(&logs, true));
    // Closed so that zipEntries() can have the same buffer opened again for reading.
    logs.close();
    const auto logEntries = zipEntries(&logs);
    // Folders have entries of their own, with a trailing slash.
    QCOMPARE(logEntries.keys(), (QStringList{"old/", "old/noise.log", "vlt.log"}));
    // Compressed where it pays only.
    QCOMPARE(logEntries["vlt.log"].method, quint16(8));
    QVERIFY(logEntries["vlt.log"].compressedSize < 20000);

    QBuffer all;
    QVERIFY(all.open(QIODevice::WriteOnly));
    // With false, the whole data folder goes in, and the same log files now carry the logs/
    // prefix.
    QVERIFY(archiver.archive(&all, false));
    all.close();
    QCOMPARE(zipEntries(&all).keys(),
             (QStringList{"db.sqlite", "logs/", "logs/old/", "logs/old/noise.log", "logs/vlt.log", "settings.ini"}));

    const QString unpacked = m_dir.filePath("unpacked");
    const QString zipPath = m_dir.filePath("all.zip");
    writeFile(zipPath, all.data());
    // extractDir() works on a file path, so the buffer was written to disk first. It returns the
    // extracted files, and an empty list means failure.
    QVERIFY(!JlCompress::extractDir(zipPath, unpacked).isEmpty());
    QFile noiseCopy(unpacked + "/logs/old/noise.log");
    QVERIFY(noiseCopy.open(QIODevice::ReadOnly));
    QCOMPARE(noiseCopy.readAll(), noise);
}

void TstAppPortableAndReports::bugReportWithoutAndWithLogs()
{
    WwwTestServer server;
    server.route("/vlt6/bug_report/", [](const WwwTestServer::Request&) {
        return WwwTestServer::Response{200, {}, "thanks"};
    });
    AppServicesAddress::setSettingsFilePath(LoopbackServicesAddress::scratchSettingsFile(server.url("/")));
    const QString data = m_dir.filePath("reportdata");
    writeFile(data + "/logs/vlt.log", "log line\n");
    writeFile(data + "/logs/browserhost/host.log", "host line\n");
    // Lies outside the logs folder, so it must not turn up in the archive that is sent.
    writeFile(data + "/db.sqlite", "database");
    auto config = QSharedPointer<FolderTestConfig>::create(data);
    auto helper = QSharedPointer<AppServerQueryHelper>::create(nullptr, nullptr, nullptr, nullptr, nullptr);
    const auto tools = QSharedPointer<AbstractDownloadsModulesTools>::create(servicesTestModulesKeeper({"downloadsweb"}));
    AppUserBugReporter reporter(config.staticCast<QtAppConfigBase>(), m_fileOps, helper, tools);
    QSignalSpy running(&reporter, &AppUserBugReporter::running);

    // The non-ASCII letter in the description takes two bytes in UTF-8; the body is checked for
    // exactly these bytes further down.
    reporter.send("Title", QString::fromUtf8("Beschreibung \xc3\xa4"), "Name", "me@example.org", false);
    QTRY_COMPARE_WITH_TIMEOUT(running.size(), 2, 20000);
    QCOMPARE(reporter.error().code, 0);
    // The archive task takes the next id; a result for an older task is not its result.
    const qint64 olderTask = m_fileOps->nextTaskId();
    reporter.send("Second", "with logs", "Name", "me@example.org", true);
    // Called while the second report is running. If the id were not compared, this result would be
    // taken for the report's own archive.
    reporter.onArchiveTaskFinished(olderTask, nullptr);
    QVERIFY(reporter.isRunning());
    // The spy counts over both reports, two signals each, so 4 means that the second one is
    // finished too.
    QTRY_COMPARE_WITH_TIMEOUT(running.size(), 4, 20000);
    QCOMPARE(reporter.error().code, 0);

    const QList<WwwTestServer::Request> requests = server.requests();
    QCOMPARE(requests.size(), 2);
    QList<QByteArray> boundaries;
    // Request 0 is the report without logs and request 1 the one with them; the expectations in
    // the loop differ by that index.
    for (int i = 0; i < 2; ++i) {
        const WwwTestServer::Request& request = requests[i];
        QCOMPARE(request.method, QByteArray("POST"));
        QVERIFY(request.path.startsWith("/vlt6/bug_report/"));
        const QByteArray type = request.headers.value("content-type");
        QVERIFY2(type.startsWith("multipart/form-data; boundary="), type.constData());
        // The prefix check above guarantees that the first equals sign is the one after the word
        // boundary.
        const QByteArray boundary = type.mid(type.indexOf('=') + 1);
        boundaries.append(boundary);
        QVERIFY(request.body.endsWith("--" + boundary + "--\r\n"));
        const QList<QByteArray> parts = formParts(request.body, boundary);
        // Title, description, name and address make four parts; the logs add a fifth.
        QCOMPARE(parts.size(), i == 0 ? 4 : 5);
        // A boundary occurring inside a part would make a receiver split the body at the wrong
        // place.
        for (const QByteArray& part : parts)
            QVERIFY(!part.contains(boundary));
        QVERIFY(parts[0].startsWith("Content-Disposition: form-data; name=\"title\"\r\n\r\n"));
        QCOMPARE(request.body.contains("Content-Type: application/octet-stream"), i == 1);
    }
    QVERIFY(formParts(requests[0].body, boundaries[0])[1].endsWith(QString::fromUtf8("Beschreibung \xc3\xa4").toUtf8()));
    // Each request gets a boundary of its own.
    QVERIFY(boundaries[0] != boundaries[1]);

    // The fifth part is a ZIP of the logs folder alone.
    const QByteArray logsPart = formParts(requests[1].body, boundaries[1])[4];
    const QByteArray head = "Content-Disposition: form-data; name=\"logs\"; filename=\"logs.zip\"\r\n"
                            "Content-Type: application/octet-stream\r\n\r\n";
    QVERIFY(logsPart.startsWith(head));
    const QString zipPath = m_dir.filePath("sent-logs.zip");
    // What follows the part's headers is the bare ZIP, so skipping head.size() bytes yields a file
    // that can be unpacked.
    writeFile(zipPath, logsPart.mid(head.size()));
    const QString unpacked = m_dir.filePath("sent-logs");
    QVERIFY(!JlCompress::extractDir(zipPath, unpacked).isEmpty());
    // Equal trees show that both the nested browserhost log and the top-level log arrived, and
    // nothing from outside the logs folder.
    QCOMPARE(coreTestFolderTree(unpacked), coreTestFolderTree(data + "/logs"));
    // The address is static and would otherwise go on naming a server that ends with this test.
    AppServicesAddress::setSettingsFilePath(QString());
}

void TstAppPortableAndReports::bugReportOneAtATime()
{
    WwwTestServer server;
    // A slow answer keeps the upload running.
    server.route("/vlt6/bug_report/", [](const WwwTestServer::Request&) {
        WwwTestServer::Response response{200, {}, QByteArray(4000, 'x')};
        response.rate = 200;
        return response;
    });
    AppServicesAddress::setSettingsFilePath(LoopbackServicesAddress::scratchSettingsFile(server.url("/")));
    // This folder is never created, which does not matter because no logs are requested.
    auto config = QSharedPointer<FolderTestConfig>::create(m_dir.filePath("reportdata2"));
    auto helper = QSharedPointer<AppServerQueryHelper>::create(nullptr, nullptr, nullptr, nullptr, nullptr);
    const auto tools = QSharedPointer<AbstractDownloadsModulesTools>::create(servicesTestModulesKeeper({"downloadsweb"}));
    AppUserBugReporter reporter(config.staticCast<QtAppConfigBase>(), m_fileOps, helper, tools);
    QSignalSpy running(&reporter, &AppUserBugReporter::running);
    reporter.send("One", "", "", "", false);
    // Waits until the first request has reached the server, so the second send() surely falls into
    // a running upload.
    QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 1, 20000);
    QVERIFY(reporter.isRunning());
    // Dropped rather than queued: running ends at 2 signals instead of 4, and the server sees one
    // request.
    reporter.send("Two", "", "", "", false);
    // A result for a task of another report changes nothing.
    reporter.onArchiveTaskFinished(12345, nullptr);
    QVERIFY(reporter.isRunning());
    QTRY_COMPARE_WITH_TIMEOUT(running.size(), 2, 20000);
    QCOMPARE(reporter.error().code, 0);
    // Leaves time for a late second request before the final count.
    QTest::qWait(100);
    QCOMPARE(server.requests().size(), 1);
    AppServicesAddress::setSettingsFilePath(QString());
}

void TstAppPortableAndReports::bugReportWithoutWebModule()
{
    auto config = QSharedPointer<FolderTestConfig>::create(m_dir.filePath("reportdata3"));
    auto helper = QSharedPointer<AppServerQueryHelper>::create(nullptr, nullptr, nullptr, nullptr, nullptr);
    const auto noWeb = QSharedPointer<AbstractDownloadsModulesTools>::create(servicesTestModulesKeeper({}));
    AppUserBugReporter reporter(config.staticCast<QtAppConfigBase>(), m_fileOps, helper, noWeb);
    reporter.send("Title", "", "", "", false);
    // No waiting is needed: without the web module, send() gives up before it returns, and its
    // error can be read at once.
    QVERIFY(!reporter.isRunning());
    QCOMPARE(reporter.error().code, 2);
    QCOMPARE(reporter.error().category, std::string("GenericError"));
}

QTEST_MAIN(TstAppPortableAndReports)
#include "tst_appportableandreports.moc"
