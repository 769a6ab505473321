#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "applaunchmode.h"
#include "commonappcorehelper.h"
#include "core/appsingleinstancemanagermodule.h"
#include "data/qt/systemwide/qtappsystemwidestateowner.h"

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

AppSingleInstanceManagerModule::Intervals shortIntervals()
{
    AppSingleInstanceManagerModule::Intervals intervals;
    intervals.waitConnectMs = 300;
    intervals.waitWriteMs = 300;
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
    void messengerWithoutAnswerEndsWithCode3();
    void lateStarterExitsWithoutMessage();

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
    m_coreHelper = QSharedPointer<CommonAppCoreHelper>::create(QDateTime::currentDateTime(), false, false, false);
    m_coreHelper->setLaunchMode(AppLaunchMode::allInOne());
    m_coreHelper->parseCommandLine();
    m_stateName = AppSingleInstanceManagerModule::stateName(true);
}

void TestAppSingleInstance::init()
{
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

void TestAppSingleInstance::messengerWithoutAnswerEndsWithCode3()
{
    // Another instance owns the state and runs, but nothing listens on its
    // frontend server: the request of this start cannot be handed over.
    QtAppSystemWideStateOwner other(m_stateName);
    QVERIFY(other.open());
    QVERIFY(other.isStateOwner());
    QVERIFY(other.setState(AppSingleInstanceManagerModule::Running));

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
    QVERIFY(stopModule(module));
    // The messenger never writes the owner's state.
    QCOMPARE(other.state(), int(AppSingleInstanceManagerModule::Running));
}

void TestAppSingleInstance::lateStarterExitsWithoutMessage()
{
    QtAppSystemWideStateOwner other(m_stateName);
    QVERIFY(other.open());
    QVERIFY(other.setState(AppSingleInstanceManagerModule::ShuttingDown));

    AppSingleInstanceManagerModule module(m_coreHelper);
    module.setIntervals(shortIntervals());
    QVERIFY(startModule(module));
    QVERIFY(module.needExit());
    QVERIFY(!module.isMessenger());
    // Nothing was asked of the running instance, so nothing was lost.
    QCOMPARE(module.exitCode(), 0);
    QVERIFY(stopModule(module));
}

QTEST_MAIN(TestAppSingleInstance)
#include "tst_appsingleinstance.moc"
