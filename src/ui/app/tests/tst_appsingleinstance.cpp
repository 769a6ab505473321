#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>
#include <cstdio>
#include <unistd.h>

#include "appguicoreenvironment.h"
#include "appcommandline.h"
#include "appfrontendclientparts.h"
#include "applaunchmode.h"
#include "commonappcorehelper.h"
#include "core/appsingleinstancemanagermodule.h"
#include "data/qt/systemwide/qtappsystemwidestateowner.h"
#include "testlogcapture.h"

namespace {

// Starts the module and waits for the end of its start.
bool startModule(AppSingleInstanceManagerModule& module)
{
    QSignalSpy ended(&module, &QtAbstractModule::initializeRunning);
    module.initialize(true);
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 5000) {
        if (!ended.isEmpty() && !ended.last().at(0).toBool())
            return true;
        ended.wait(100);
    }
    return false;
}

bool stopModule(AppSingleInstanceManagerModule& module)
{
    QSignalSpy ended(&module, &QtAbstractModule::initializeRunning);
    module.initialize(false);
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 5000) {
        if (!ended.isEmpty() && !ended.last().at(0).toBool())
            return true;
        ended.wait(100);
    }
    return false;
}

// What the process writes to its standard error while this lives.
class StandardErrorCapture
{
public:
    StandardErrorCapture()
    {
        m_file.open();
        std::fflush(stderr);
        m_saved = ::dup(2);
        ::dup2(m_file.handle(), 2);
    }
    ~StandardErrorCapture() { restore(); }
    QByteArray text()
    {
        restore();
        m_file.seek(0);
        return m_file.readAll();
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
        m_saved = -1;
    }
    QTemporaryFile m_file;
    int m_saved = -1;
};

QSharedPointer<AppCommandLine> commandLine(const QStringList& arguments)
{
    return QSharedPointer<AppCommandLine>::create(QStringList{QStringLiteral("vlt")} + arguments, false, nullptr,
                                                  nullptr);
}

AppSingleInstanceManagerModule::Intervals shortIntervals()
{
    AppSingleInstanceManagerModule::Intervals intervals;
    intervals.handOverMs = 300;
    intervals.takeOverMs = 300;
    return intervals;
}

} // namespace

class TestAppSingleInstance : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void ownerRecordsRunState();
    void aLookAtTheStateTakesNothing();
    void messengerWithoutAnswerEndsWithCode3_data();
    void messengerWithoutAnswerEndsWithCode3();
    void lateStarter_data();
    void lateStarter();

private:
    QTemporaryDir m_home;
    QSharedPointer<CommonAppCoreHelper> m_coreHelper;
    QString m_stateName;
};

void TestAppSingleInstance::initTestCase()
{
    QVERIFY(m_home.isValid());
    const QString runtime = m_home.filePath(QStringLiteral("run"));
    QVERIFY(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("HOME", m_home.path().toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral("config")).toLocal8Bit());
    m_coreHelper = QSharedPointer<CommonAppCoreHelper>::create(QDateTime::currentDateTime(), false, false, false,
                                                              AppGuiCoreEnvironment::withWindows());
    m_coreHelper->setLaunchMode(AppLaunchMode::allInOne());
    m_coreHelper->parseCommandLine();
    m_stateName = AppSingleInstanceManagerModule::stateName(true);
    // The parts a messenger talks through, as vlt has them.
    AppFrontendClientParts::fill();
}

void TestAppSingleInstance::init()
{
    m_coreHelper->setCommandLine(commandLine({}));
    // Each case starts from a state nobody holds.
    QtAppSystemWideStateOwner cleaner(m_stateName);
    if (cleaner.open() && cleaner.isStateOwner())
        cleaner.setState(AppSingleInstanceManagerModule::Stopped);
}

void TestAppSingleInstance::ownerRecordsRunState()
{
    AppSingleInstanceManagerModule module(m_coreHelper);
    module.setIntervals(shortIntervals());
    QVERIFY(startModule(module));
    QVERIFY(!module.initFailed(true));
    QVERIFY(!module.needExit());
    QVERIFY(!module.isMessenger());
    QCOMPARE(module.exitCode(), 0);

    module.markAppRunning();
    QtAppSystemWideStateOwner reader(m_stateName);
    QVERIFY(reader.open());
    QVERIFY(!reader.isStateOwner());
    QCOMPARE(reader.state(), int(AppSingleInstanceManagerModule::Running));
    module.markAppShuttingDown();
    QCOMPARE(reader.state(), int(AppSingleInstanceManagerModule::ShuttingDown));
    QVERIFY(stopModule(module));
    QCOMPARE(reader.state(), int(AppSingleInstanceManagerModule::Stopped));
}

// The look a start takes before it shows its waiting window: it neither
// keeps the state nor hides the owner from it.
void TestAppSingleInstance::aLookAtTheStateTakesNothing()
{
    QVERIFY(!AppSingleInstanceManagerModule::isStateHeldByAnother(true));
    QVERIFY(!AppSingleInstanceManagerModule::isStateHeldByAnother(true));
    {
        AppSingleInstanceManagerModule module(m_coreHelper);
        module.setIntervals(shortIntervals());
        QVERIFY(startModule(module));
        QVERIFY(!module.isMessenger());
        QVERIFY(!module.needExit());
        QVERIFY(AppSingleInstanceManagerModule::isStateHeldByAnother(true));
        module.markAppRunning();
        QVERIFY(AppSingleInstanceManagerModule::isStateHeldByAnother(true));
        QtAppSystemWideStateOwner reader(m_stateName);
        QVERIFY(reader.open());
        QVERIFY(!reader.isStateOwner());
        QCOMPARE(reader.state(), int(AppSingleInstanceManagerModule::Running));
        QVERIFY(stopModule(module));
    }
    QVERIFY(!AppSingleInstanceManagerModule::isStateHeldByAnother(true));
}

void TestAppSingleInstance::messengerWithoutAnswerEndsWithCode3_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("activation") << QStringList();
    QTest::newRow("download") << QStringList{QStringLiteral("-s"), QStringLiteral("http://127.0.0.1:9/f.bin")};
}

void TestAppSingleInstance::messengerWithoutAnswerEndsWithCode3()
{
    QFETCH(QStringList, arguments);
    m_coreHelper->setCommandLine(commandLine(arguments));
    // Another instance owns the state and runs, but nothing listens on its
    // frontend server: the request of this start cannot be handed over.
    QtAppSystemWideStateOwner other(m_stateName);
    QVERIFY(other.open());
    QVERIFY(other.isStateOwner());
    QVERIFY(other.setState(AppSingleInstanceManagerModule::Running));

    TestLogCapture log;
    StandardErrorCapture err;
    AppSingleInstanceManagerModule module(m_coreHelper);
    module.setIntervals(shortIntervals());
    QElapsedTimer timer;
    timer.start();
    QVERIFY(startModule(module));
    QVERIFY(module.isMessenger());
    QVERIFY(module.needExit());
    QVERIFY(!module.initFailed(true));
    QCOMPARE(module.exitCode(), int(AppSingleInstanceManagerModule::HandOverFailedExitCode));
    QVERIFY2(timer.elapsed() < 3000, "the injected wait holds, not the default 10 s");
    const QString message = QStringLiteral("could not hand its request over to it: no connection to the running "
                                           "instance within 300 ms.");
    const QString written = QString::fromLocal8Bit(err.text());
    QVERIFY2(written.contains(message), qPrintable(written));
    QVERIFY(log.text().contains(QStringLiteral("[AppSingleInstanceManagerModule]: Another instance of Veltrane runs, "
                                               "and this start ") + message));
    QVERIFY(stopModule(module));
    // The messenger never writes the owner's state.
    QCOMPARE(other.state(), int(AppSingleInstanceManagerModule::Running));
}

void TestAppSingleInstance::lateStarter_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    // Nothing was asked of the running instance, so nothing was lost.
    QTest::newRow("nothing to hand over") << QStringList() << 0;
    QTest::newRow("a download lost") << QStringList{QStringLiteral("http://127.0.0.1:9/f.bin")}
                                     << int(AppSingleInstanceManagerModule::HandOverFailedExitCode);
}

void TestAppSingleInstance::lateStarter()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    m_coreHelper->setCommandLine(commandLine(arguments));
    QtAppSystemWideStateOwner other(m_stateName);
    QVERIFY(other.open());
    QVERIFY(other.setState(AppSingleInstanceManagerModule::ShuttingDown));

    TestLogCapture log;
    StandardErrorCapture err;
    AppSingleInstanceManagerModule module(m_coreHelper);
    module.setIntervals(shortIntervals());
    QVERIFY(startModule(module));
    QVERIFY(module.needExit());
    QVERIFY(!module.isMessenger());
    QCOMPARE(module.exitCode(), exitCode);
    const QString message = QStringLiteral("could not hand its request over to it: the running instance did not "
                                           "finish its shutdown.");
    QCOMPARE(QString::fromLocal8Bit(err.text()).contains(message), exitCode != 0);
    QCOMPARE(log.text().contains(message), exitCode != 0);
    QVERIFY(stopModule(module));
}

QTEST_MAIN(TestAppSingleInstance)
#include "tst_appsingleinstance.moc"
