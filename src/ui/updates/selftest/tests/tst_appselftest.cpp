/*
 * Tests the self-test itself: the address it downloads from, a run that succeeds and runs that
 * fail. Each run starts an engine rig and a local web server, builds an AppSelfTestUnit directly,
 * without the module around it, and collects its log as text lines. The success test compares the
 * whole log, the settings and the downloaded bytes, while the failure table compares just the
 * warnings and errors. runSelfTest() is the common path, and its caller has to check for a failure
 * inside it.
 */
#include <QCryptographicHash>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/qt/qtappabstractsettingsmanager.h"
#include "app/qt/qttestunitlogmodel.h"
#include "appcoreconfig.h"
#include "appsettingsmanager.h"
#include "commonappcorehelper.h"
#include "qt/db/downloads/abstractdownloadsmodules.h"
#include "uimodulesenginerig.h"
#include "updates/selftest/appselftestfile.h"
#include "updates/selftest/appselftestunit.h"

namespace {

// Empty when the fixture cannot be found or opened; the success test checks for that before it
// uses the bytes.
QByteArray selfTestFixture()
{
    QFile file(QFINDTESTDATA("src/ui/updates/selftest/tests/fixtures/vltinst-lite-lngs.exe"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The root's lines as the dialog shows them, "[E]", "[W]" or "[I]" in front.
QStringList logLines(const QtTestUnitLogModel& model)
{
    // Category 0 becomes "[E]", 1 becomes "[W]" and anything else "[I]", in row order, so the
    // lists also check the order of events.
    QStringList lines;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row);
        const int category = index.data(QtTestUnitLogModel::CategoryRole).toInt();
        lines.append(QString(category == 0 ? "[E]" : category == 1 ? "[W]" : "[I]")
                     + index.data(QtTestUnitLogModel::TextRole).toString());
    }
    return lines;
}

// The result is copied out of the test and its model, because both are gone when runSelfTest()
// returns.
struct SelfTestRun
{
    QStringList lines;
    bool hasErrors = false;
};

// The result goes through a reference because the QTRY macros leave a function with a plain
// return, which needs a void one. Such a return does not stop the caller, so callers check
// QTest::currentTestFailed() afterwards.
void runSelfTest(UiModulesEngineRig& rig, const QUrl& fileUrl, SelfTestRun& run)
{
    rig.frontend->initialize(true);
    // The frontend comes up through the event loop, so its objects are handed to the test only
    // after its start has ended.
    QTRY_VERIFY_WITH_TIMEOUT(!rig.frontend->isInitializeRunning(), 30000);
    AppSelfTestUnit::Sources sources;
    sources.core = rig.host->coreHelper();
    sources.modules = rig.host->downloadsModules()->keeper();
    sources.frontend = rig.frontend;
    sources.selfTestMode = true;
    sources.fileUrl = fileUrl;
    // Upper case on purpose: the run succeeds only if the digest is compared without regard to
    // case.
    sources.expectedMd5 = QString::fromLatin1(AppSelfTestFile::ExpectedMd5).toUpper();
    AppSelfTestUnit root(sources);
    QtTestUnitLogModel model;
    // The model lives in this thread, so lines logged from here are stored at once and in order.
    QObject::connect(&root, &QtAbstractTestUnit::log, &model, &QtTestUnitLogModel::log);
    root.start();
    QTRY_VERIFY_WITH_TIMEOUT(!root.running(), 60000);
    // Taken before the frontend is shut down, so nothing logged during the shutdown gets into the
    // result.
    run = SelfTestRun{logLines(model), root.hasErrors()};
    rig.frontend->initialize(false);
    QTRY_VERIFY_WITH_TIMEOUT(!rig.frontend->isInitializeRunning(), 30000);
}

// The three modules that the generic checks ask for; a row that leaves one out expects the
// matching error.
const QStringList allModules{"downloadsweb", "downloadsgroup", "downloadstorrent"};

} // namespace

class TstAppSelfTest : public QObject
{
    Q_OBJECT
private slots:
    void fileAddress_data();
    void fileAddress();
    void succeedsOnTheLoopbackFile();
    void failures_data();
    void failures();
};

// Covers the forms a server setting can take: one without a scheme gets https, a given scheme and
// path are kept with the file's path appended, and one without a host falls back to the default
// server.
void TstAppSelfTest::fileAddress_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("expected");
    QTest::newRow("host:port") << "127.0.0.1:8080" << "https://127.0.0.1:8080/selftest/vltinst-lite-lngs.exe";
    QTest::newRow("plain http with a path") << "http://files.test/mirror"
                                            << "http://files.test/mirror/selftest/vltinst-lite-lngs.exe";
    QTest::newRow("no host: the default") << "http://" << "https://veltrane.org/selftest/vltinst-lite-lngs.exe";
}

void TstAppSelfTest::fileAddress()
{
    QFETCH(QString, setting);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString ini = dir.filePath("settings.ini");
    // The temporary QSettings is destroyed at the end of this statement, which writes the file
    // before url() reads it.
    QSettings(ini, QSettings::IniFormat).setValue(AppSelfTestFile::SettingsKey, setting);
    QCOMPARE(AppSelfTestFile::url(ini).toString(), expected);
    // No environment variable redirects it.
    qputenv("VLT_SELFTEST_FILE_SERVER_URL", "http://127.0.0.1:9/");
    QCOMPARE(AppSelfTestFile::url(ini).toString(), expected);
    qunsetenv("VLT_SELFTEST_FILE_SERVER_URL");
}

// Runs the whole self-test against a local server that offers the real fixture, so the digest, the
// log, the settings and the saved file can be checked together.
void TstAppSelfTest::succeedsOnTheLoopbackFile()
{
    const QByteArray file = selfTestFixture();
    QVERIFY(!file.isEmpty());
    // The digest the program knows is the fixture's.
    QCOMPARE(QCryptographicHash::hash(file, QCryptographicHash::Md5).toHex(), QByteArray(AppSelfTestFile::ExpectedMd5));

    UiModulesEngineRig rig(allModules);
    QVERIFY(rig.started);
    WwwTestServer files;
    files.serveFile("/selftest/vltinst-lite-lngs.exe", file);
    QTemporaryDir settings;
    const QString ini = settings.filePath("settings.ini");
    // The server's address goes in through a settings file, so this run also covers the way from
    // the setting to the final URL.
    QSettings(ini, QSettings::IniFormat).setValue(AppSelfTestFile::SettingsKey, QString::fromLatin1(files.url("/")));
    const QUrl url = AppSelfTestFile::url(ini);
    SelfTestRun run;
    runSelfTest(rig, url, run);
    QVERIFY(!QTest::currentTestFailed());
    const QString d = "[I][HTTP Download Test] [Download Test] ";
    const QString h = "[I][HTTP Download Test] [Cryptographic Hash Test] ";
    // The exact list also proves the order: the generic checks end before the download group
    // starts, and the hash test starts after the download test is done.
    QCOMPARE(run.lines, (QStringList{"[I][Generic Test] Starting...", "[I][Generic Test] Done.",
                                     "[I][HTTP Download Test] Starting...", d + "Starting...",
                                     d + "Building download: " + url.toString(QUrl::FullyEncoded),
                                     d + "Succeeded. Downloading...", d + "Downloaded.", d + "Done.",
                                     h + "Starting...", h + "Done.", "[I][HTTP Download Test] Done."}));
    QVERIFY(!run.hasErrors);

    // The test settings went to the run's own settings, and the file to their folder.
    const QString folder = QDir(rig.host->coreHelper()->config()->localDataDir().filePath("Downloads")).absolutePath();
    // Read back by plain key names, which ties the test to the texts that the enum members
    // produce.
    QCOMPARE(rig.host->coreHelper()->settingsManager()->value("FixedDownloadPath"), folder);
    QCOMPARE(rig.host->coreHelper()->settingsManager()->value("AutoRetryFailedDownloads"), QString("0"));
    QCOMPARE(rig.host->coreHelper()->settingsManager()->value("CheckUpdatesAutomatically"), QString("0"));
    QFile downloaded(folder + "/vltinst-lite-lngs.exe");
    // The download has to lie in the configured folder under the last part of the URL's path, with
    // the same bytes as the fixture.
    QVERIFY(downloaded.open(QIODevice::ReadOnly));
    QCOMPARE(downloaded.readAll(), file);
}

// Each row breaks one thing. Failures of the download or its digest leave downloadTried true;
// failures of the generic checks make it false, as the download group must not start after them.
void TstAppSelfTest::failures_data()
{
    QTest::addColumn<QStringList>("modules");
    QTest::addColumn<bool>("ffmpegOnPath");
    QTest::addColumn<QByteArray>("served"); // empty: 404
    QTest::addColumn<QStringList>("expectedErrors");
    QTest::addColumn<bool>("downloadTried");
    // This download succeeds, so the digest is the only thing that can tell the file is wrong.
    QTest::newRow("another file") << allModules << true << QByteArray("not the self-test file\n")
                                  << QStringList{"[E][HTTP Download Test] [Cryptographic Hash Test] Invalid hash."}
                                  << true;
    // Refused while the request is built.
    QTest::newRow("not found") << allModules << true << QByteArray()
                               << QStringList{"[E][HTTP Download Test] [Download Test] Failed: Not Found (HTTP Error 404)"}
                               << true;
    // Built, then the transfer breaks off (the test settings turn retries off).
    QTest::newRow("cut off") << allModules << true << QByteArray("cut")
                             << QStringList{"[E][HTTP Download Test] [Download Test] Download failed"} << true;
    // The proper file is served here, so the expected error can come only from the missing
    // program.
    QTest::newRow("ffmpeg off PATH") << allModules << false << selfTestFixture()
                                     << QStringList{"[E][Generic Test] FFmpeg was not found."} << false;
    QTest::newRow("no batch, no torrent") << QStringList{"downloadsweb"} << true << selfTestFixture()
                                          << QStringList{"[E][Generic Test] Batch downloads module was not found.",
                                                         "[E][Generic Test] Bittorrent downloads module was not found."}
                                          << false;
}

void TstAppSelfTest::failures()
{
    QFETCH(QStringList, modules);
    QFETCH(bool, ffmpegOnPath);
    QFETCH(QByteArray, served);
    QFETCH(QStringList, expectedErrors);
    QFETCH(bool, downloadTried);
    const QByteArray path = qgetenv("PATH");
    QTemporaryDir emptyBin;
    // An empty folder as the whole PATH hides an installed ffmpeg. It is set before the rig
    // exists, so the rig never sees the old value.
    if (!ffmpegOnPath)
        qputenv("PATH", emptyBin.path().toUtf8());
    // Declared outside the block, so the result outlives the rig and the server, which are gone
    // before PATH is restored.
    SelfTestRun run;
    {
        UiModulesEngineRig rig(modules);
        QVERIFY(rig.started);
        WwwTestServer files;
        // The text "cut" is a marker for this branch, not the body that is sent.
        if (served == "cut") {
            // The first answer tells the size; every later one stops short of it.
            auto answers = std::make_shared<int>(0);
            files.route("/selftest/vltinst-lite-lngs.exe", [answers](const WwwTestServer::Request& request) {
                WwwTestServer::Response response =
                    WwwTestServer::fileResponse(request, QByteArray(200000, 'x'), "\"v1\"");
                // Request 1 gets an answer for all 200000 bytes; from request 2 on, each is cut
                // after 1000. The counter is shared, because copies of the lambda have to count
                // together.
                if ((*answers)++ > 0)
                    response.cutAfter = 1000;
                return response;
            });
        } else if (!served.isEmpty()) {
            // With empty data no route is set up at all, and the server answers 404.
            files.serveFile("/selftest/vltinst-lite-lngs.exe", served);
        }
        runSelfTest(rig, QUrl(QString::fromLatin1(files.url("/selftest/vltinst-lite-lngs.exe"))), run);
    }
    // Restored before the checks below, because a failing one returns from the function.
    qputenv("PATH", path);
    QVERIFY(!QTest::currentTestFailed());
    QVERIFY(run.hasErrors);
    QStringList errors;
    for (const QString& line : run.lines)
        if (!line.startsWith("[I]"))
            errors.append(line);
    // In the two rows where the download itself fails, the hash test has nothing to check and adds
    // its warning. "Invalid hash." needs a finished download, so that row gets no such line.
    if (served.isEmpty() || served == "cut")
        expectedErrors.append("[W][HTTP Download Test] [Cryptographic Hash Test] Skipped.");
    QCOMPARE(errors, expectedErrors);
    // The group's first line shows whether the download part was reached at all.
    QCOMPARE(run.lines.contains("[I][HTTP Download Test] Starting..."), downloadTried);
}

QTEST_MAIN(TstAppSelfTest)
#include "tst_appselftest.moc"
