#include <QFileOpenEvent>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

#include "app/app.h"
#include "app/appenvironment.h"
#include "app/appqapplication.h"
#include "appmodule/apppendingdownloadsrequests.h"
#include "appqmlmodule/appqmlmodule.h"

namespace {

// Records the jobs it is given, as the user interface's processor would take them.
class RecordingProcessor : public AbstractIncomingDownloadsProcessor
{
public:
    AbstractNewDownloadsRequestJob createJob() override
    {
        AbstractNewDownloadsRequestJob job;
        job.id = ++m_lastId;
        return job;
    }
    void process(AbstractNewDownloadsRequestJob job) override { jobs.append(job); }

    QList<AbstractNewDownloadsRequestJob> jobs;

private:
    qint64 m_lastId = 0;
};

QString mark(const std::optional<QByteArray>& value)
{
    return value ? QString::fromLatin1(*value) : QStringLiteral("<removed>");
}

} // namespace

Q_DECLARE_METATYPE(App::RunEnd)

class TestAppStartup : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void scaleFactor_data();
    void scaleFactor();
    void screenScaleFactors_data();
    void screenScaleFactors();
    void prepareLeavesEmptyVariables();
    void messageFilter_data();
    void messageFilter();
    void fileOpenEvents();
    void mainQmlUrl_data();
    void mainQmlUrl();
    void runResult_data();
    void runResult();
    void earlyRequestsReachTheProcessorInOrder();
    void argumentsForLog_data();
    void argumentsForLog();
    void importerEndedByTheRunIsNotDone_data();
    void importerEndedByTheRunIsNotDone();

private:
    std::unique_ptr<AppQApplication> m_app;
};

void TestAppStartup::initTestCase()
{
    static int argc = 1;
    static char name[] = "tst_appstartup";
    static char* argv[] = {name, nullptr};
    m_app = std::make_unique<AppQApplication>(argc, argv);
}

void TestAppStartup::scaleFactor_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("1.5 rounds up") << QByteArray("1.5") << "2";
    QTest::newRow("1.49 rounds down") << QByteArray("1.49") << "1";
    QTest::newRow("2 stays") << QByteArray("2") << "2";
    QTest::newRow("0.4 rounds to 0") << QByteArray("0.4") << "<removed>";
    QTest::newRow("negative") << QByteArray("-1.6") << "<removed>";
    QTest::newRow("not a number") << QByteArray("abc") << "<removed>";
    QTest::newRow("trailing text") << QByteArray("2x") << "<removed>";
    QTest::newRow("decimal comma") << QByteArray("1,5") << "<removed>";
    QTest::newRow("huge") << QByteArray("1e300") << "<removed>";
}

void TestAppStartup::scaleFactor()
{
    QFETCH(QByteArray, value);
    QFETCH(QString, expected);
    QCOMPARE(mark(AppEnvironment::normalizedScaleFactor(value)), expected);
}

void TestAppStartup::screenScaleFactors_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("mixed list") << QByteArray("1.25;DISPLAY1=1.75;;x") << "1;DISPLAY1=2";
    QTest::newRow("empty name parsed whole") << QByteArray("=1.5;2") << "2";
    QTest::newRow("last equals sign separates") << QByteArray("a=b=1.6") << "a=b=2";
    QTest::newRow("small factor kept as 0") << QByteArray("0.3") << "0";
    QTest::newRow("nothing survives") << QByteArray("x;;-1") << "<removed>";
}

void TestAppStartup::screenScaleFactors()
{
    QFETCH(QByteArray, value);
    QFETCH(QString, expected);
    QCOMPARE(mark(AppEnvironment::normalizedScreenScaleFactors(value)), expected);
}

void TestAppStartup::prepareLeavesEmptyVariables()
{
    qputenv("QT_SCALE_FACTOR", "");
    qputenv("QT_SCREEN_SCALE_FACTORS", "1.25;DISPLAY1=1.75;;x");
    AppEnvironment::prepareQtVariables();
    QVERIFY(qEnvironmentVariableIsSet("QT_SCALE_FACTOR"));
    QCOMPARE(qgetenv("QT_SCREEN_SCALE_FACTORS"), QByteArray("1;DISPLAY1=2"));
    QCOMPARE(qgetenv("QT_DISABLE_AUDIO_PREPARE"), QByteArray("1"));
    QCOMPARE(qgetenv("QT_NO_THREADED_GLIB"), QByteArray("1"));
    QCOMPARE(qgetenv(AppEnvironment::JitCallThresholdVariable), QByteArray::number(AppEnvironment::JitCallThreshold));
    qputenv(AppEnvironment::JitCallThresholdVariable, "3");
    AppEnvironment::prepareQtVariables();
    QCOMPARE(qgetenv(AppEnvironment::JitCallThresholdVariable), QByteArray("3"));
    qputenv("QT_SCALE_FACTOR", "0.4");
    AppEnvironment::prepareQtVariables();
    QVERIFY(!qEnvironmentVariableIsSet("QT_SCALE_FACTOR"));
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
}

void TestAppStartup::messageFilter_data()
{
    const QString connections = QStringLiteral(
        "qrc:/a.qml:3: Implicitly defined onFoo properties in Connections are deprecated. Use this syntax instead");
    const QString shortcut = QStringLiteral(
        "QML Shortcut: Shortcut: Only binding to one of multiple key bindings associated with 7. Use 'sequences: "
        "[ <key> ]' to bind to all of them.");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("dropped");
    QTest::newRow("connections warning") << int(QtWarningMsg) << connections << true;
    QTest::newRow("shortcut warning") << int(QtWarningMsg) << shortcut << true;
    QTest::newRow("connections as debug") << int(QtDebugMsg) << connections << false;
    QTest::newRow("shortcut as info") << int(QtInfoMsg) << shortcut << false;
    QTest::newRow("connections as critical") << int(QtCriticalMsg) << connections << false;
    QTest::newRow("other warning") << int(QtWarningMsg) << QStringLiteral("Binding loop detected") << false;
    QTest::newRow("case differs") << int(QtWarningMsg) << connections.toLower() << false;
}

void TestAppStartup::messageFilter()
{
    QFETCH(int, type);
    QFETCH(QString, message);
    QFETCH(bool, dropped);
    QCOMPARE(AppEnvironment::isDroppedMessage(QtMsgType(type), message), dropped);
}

void TestAppStartup::fileOpenEvents()
{
    QSignalSpy urls(m_app.get(), &AppQApplication::gotUrlToOpen);
    const QUrl magnet(QStringLiteral("magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567"));
    QFileOpenEvent withUrl(magnet);
    QVERIFY(QCoreApplication::sendEvent(m_app.get(), &withUrl));
    QFileOpenEvent withFile(QStringLiteral("/tmp/some file.torrent"));
    QVERIFY(QCoreApplication::sendEvent(m_app.get(), &withFile));
    QFileOpenEvent withNothing{QUrl()};
    QVERIFY(QCoreApplication::sendEvent(m_app.get(), &withNothing));
    QCOMPARE(urls.size(), 2);
    QCOMPARE(urls.at(0).at(0).toUrl(), magnet);
    QCOMPARE(urls.at(1).at(0).toUrl(), QUrl::fromLocalFile(QStringLiteral("/tmp/some file.torrent")));
    // Other events go to QApplication and emit nothing.
    QEvent activate(QEvent::ApplicationActivate);
    QCoreApplication::sendEvent(m_app.get(), &activate);
    QCOMPARE(urls.size(), 2);
    QVERIFY(!m_app->isQuitAllowed());
    m_app->allowQuit();
    QVERIFY(m_app->isQuitAllowed());
}

void TestAppStartup::mainQmlUrl_data()
{
    QTest::addColumn<QUrl>("requested");
    QTest::addColumn<QUrl>("expected");
    const QUrl builtIn = AppQmlModule::BuiltInMainUrl;
    QTest::newRow("none") << QUrl() << builtIn;
    QTest::newRow("local file") << QUrl(QStringLiteral("file:///tmp/ui/main.qml"))
                                << QUrl(QStringLiteral("file:///tmp/ui/main.qml"));
    QTest::newRow("resource") << QUrl(QStringLiteral("qrc:/qml_ui/desktop/other.qml"))
                              << QUrl(QStringLiteral("qrc:/qml_ui/desktop/other.qml"));
    QTest::newRow("http runs fetched code") << QUrl(QStringLiteral("http://127.0.0.1:1/main.qml")) << builtIn;
    QTest::newRow("https too") << QUrl(QStringLiteral("https://example.org/main.qml")) << builtIn;
    QTest::newRow("invalid") << QUrl(QStringLiteral("http://[::1")) << builtIn;
}

void TestAppStartup::mainQmlUrl()
{
    QFETCH(QUrl, requested);
    QFETCH(QUrl, expected);
    QCOMPARE(AppQmlModule::mainQmlUrl(requested), expected);
}

void TestAppStartup::runResult_data()
{
    QTest::addColumn<App::RunEnd>("end");
    QTest::addColumn<bool>("newProcess");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("next");
    App::RunEnd plain;
    QTest::newRow("nothing more") << plain << false << QStringList() << "end";
    App::RunEnd all = plain;
    all.selfTestRequested = all.remoteAppConnectRequested = all.runAgainRequested = true;
    all.remoteAppId = QStringLiteral("r1");
    QTest::newRow("self-test first") << all << false << QStringList() << "self-test";
    App::RunEnd remote = all;
    remote.selfTestRequested = false;
    QTest::newRow("then the remote app") << remote << false << QStringList() << "remote r1";
    App::RunEnd again = plain;
    again.runAgainRequested = true;
    QTest::newRow("then run again") << again << false << QStringList() << "again";
    App::RunEnd restartInactive = plain;
    restartInactive.needRestart = restartInactive.hasUiApplication = true;
    QTest::newRow("restart, window inactive") << restartInactive << true << QStringList{"--hidden"} << "end";
    App::RunEnd restartActive = restartInactive;
    restartActive.mainWindowWasActive = true;
    QTest::newRow("restart, window active") << restartActive << true << QStringList() << "end";
    App::RunEnd restartNoUi = plain;
    restartNoUi.needRestart = true;
    QTest::newRow("restart without a user interface") << restartNoUi << false << QStringList() << "end";
    App::RunEnd both = restartInactive;
    both.runAgainRequested = true;
    QTest::newRow("restart beside a re-run") << both << true << QStringList{"--hidden"} << "again";
}

void TestAppStartup::runResult()
{
    QFETCH(App::RunEnd, end);
    QFETCH(bool, newProcess);
    QFETCH(QStringList, arguments);
    QFETCH(QString, next);
    const AppRunResult result = App::resultOf(end, 7);
    QCOMPARE(result.exitCode, 7);
    QCOMPARE(result.startNewProcess, newProcess);
    QCOMPARE(result.arguments, arguments);
    if (newProcess)
        QCOMPARE(result.program, QCoreApplication::applicationFilePath());
    QString got = QStringLiteral("end");
    if (result.runSelfTest)
        got = QStringLiteral("self-test");
    else if (result.connectToRemoteApp)
        got = QStringLiteral("remote ") + result.remoteAppId;
    else if (result.runAgain)
        got = QStringLiteral("again");
    QCOMPARE(got, next);
    QCOMPARE(result.needsAnotherRun(), next != QLatin1String("end"));
}

void TestAppStartup::earlyRequestsReachTheProcessorInOrder()
{
    const QUrl fileOpen(QStringLiteral("magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567"));
    const QList<QUrl> dropped = {QUrl(QStringLiteral("http://127.0.0.1/a")), QUrl(QStringLiteral("http://127.0.0.1/b")),
                                 QUrl(QStringLiteral("http://127.0.0.1/c"))};
    AbstractNewDownloadsRequest commandLine = AppPendingDownloadsRequests::requestForUrl(QUrl(QStringLiteral("http://127.0.0.1/cmd")));
    commandLine.flags = AbstractNewDownloadsRequest::Silent;

    RecordingProcessor processor;
    AppPendingDownloadsRequests pending;
    pending.appendUrls({fileOpen});
    pending.appendUrls(dropped);
    QCOMPARE(pending.pendingCount(), 4);
    QVERIFY(processor.jobs.isEmpty());
    // The user interface's incoming downloads are ready: the command line's
    // request joins the queue last, then everything goes over.
    pending.append(commandLine);
    pending.setReady(&processor);
    QCOMPARE(pending.pendingCount(), 0);

    QStringList urls;
    for (const auto& job : processor.jobs) {
        QCOMPARE(job.request.downloads.size(), 1);
        QCOMPARE(job.request.selectedDownloads, QBitArray(1, true));
        urls.append(job.request.downloads.first()->source.url.toString());
    }
    QCOMPARE(urls, (QStringList{fileOpen.toString(), "http://127.0.0.1/a", "http://127.0.0.1/b", "http://127.0.0.1/c",
                                "http://127.0.0.1/cmd"}));
    QCOMPARE(processor.jobs.at(0).request.downloads.first()->createdBy, 1);
    QCOMPARE(processor.jobs.at(0).request.flags, 0);
    QCOMPARE(processor.jobs.at(4).request.flags, int(AbstractNewDownloadsRequest::Silent));
    QCOMPARE(processor.jobs.at(0).id, 1);
    QCOMPARE(processor.jobs.at(4).id, 5);

    // Once ready, a request goes at once; during shutdown it waits and is dropped.
    pending.appendUrls({QUrl(QStringLiteral("http://127.0.0.1/late"))});
    QCOMPARE(processor.jobs.size(), 6);
    pending.setNotReady();
    pending.appendUrls({QUrl(QStringLiteral("http://127.0.0.1/during-shutdown"))});
    QCOMPARE(processor.jobs.size(), 6);
    QCOMPARE(pending.pendingCount(), 1);
}

QTEST_APPLESS_MAIN(TestAppStartup)
void TestAppStartup::argumentsForLog_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("logged");
    QTest::newRow("plain") << QStringList{"/opt/vlt/vlt", "--hidden", "-s"} << "/opt/vlt/vlt --hidden -s";
    QTest::newRow("download") << QStringList{"vlt", "https://example.com/f.bin?x=1"}
                              << "vlt https://example.com/f.bin?x=1";
    QTest::newRow("remote control") << QStringList{"vlt", "vlt://remote_control?id=peer-7&password=s3cret"}
                                    << "vlt vlt://remote_control";
    QTest::newRow("remote control, other case")
        << QStringList{"vlt", "VLT://Remote_Control/x?password=s3cret&id=1#s3cret"} << "vlt vlt://remote_control/x";
    QTest::newRow("user information") << QStringList{"vlt", "ftp://me:s3cret@example.com/f?x=1"}
                                      << "vlt ftp://example.com/f?x=1";
    QTest::newRow("not a URL") << QStringList{"vlt", "a b", "?password=x"} << "vlt a b ?password=x";
}

void TestAppStartup::argumentsForLog()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, logged);
    QCOMPARE(App::argumentsForLog(arguments), logged);
}

// Only an importer that ended by itself counts as run: one ended for its time
// kept nothing and runs again at the next start.
void TestAppStartup::importerEndedByTheRunIsNotDone_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<bool>("endedByItself");
    QTest::newRow("imports") << QByteArray("exit 0") << true;
    QTest::newRow("imports nothing") << QByteArray("exit 1") << true;
    QTest::newRow("runs too long") << QByteArray("exec sleep 30") << false;
    QTest::newRow("does not start") << QByteArray() << false;
}

void TestAppStartup::importerEndedByTheRunIsNotDone()
{
    QFETCH(QByteArray, script);
    QFETCH(bool, endedByItself);
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("migrator"));
    if (!script.isEmpty()) {
        QFile file(program);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + script + "\n");
        file.close();
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(App::runImporter(program, 1000), endedByItself);
    QVERIFY(timer.elapsed() < 20000);
}

#include "tst_appstartup.moc"
