/*
 * Checks how the user interface's power management turns the tracker's "all finished" signal into
 * a confirmation request, and an accepted confirmation into a logind call. The fixture raises the
 * tracker's signal by hand, so no download has to run, and a fake D-Bus service records the calls
 * that arrive. The bus address has to be replaced before the first system bus connection, which is
 * why it is done in initTestCase. Calls over the bus are asynchronous, so expected ones are polled
 * for and unwanted ones get a fixed time to show up.
 */
#include <QtTest>

#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "inet/qt/download/manager/parentswithchilddownloadssumminfomanager.h"
#include "os/power/qtoscomputershutdown.h"
#include "power/localuidownloadspowermanagement.h"
#include "testdbusservice.h"
#include "uitestkeepers.h"
#include "testrequiredtools.h"

// Power management over the engine's downloads tracker and the real logind
// back end, which reaches a fake login1 on a private bus that stands in for
// the system bus.
class TstLocalUiPower : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void settersSignalOnlyChanges();
    void confirmationOnlyWhenAllFinishedAndFlagSet();
    void acceptedPerformsTheChosenKind_data();
    void acceptedPerformsTheChosenKind();
    void withoutShutdownObjectNothingHappens();
    void availableTypesFollowLogind();
};

namespace {

const QString LoginManager = QStringLiteral("org.freedesktop.login1.Manager");

// Members are built in order: the summaries need the keepers, and the tracker needs both. A test
// declares its power object after the fixture, so the tracker is still there when that object is
// destroyed.
struct PowerFixture
{
    UiTestKeepers keepers;
    QSharedPointer<ParentsWithChildDownloadsSummInfoManager> summaries =
        QSharedPointer<ParentsWithChildDownloadsSummInfoManager>::create(keepers.infos, keepers.runTime);
    QSharedPointer<AbstractDownloadsTracker> tracker =
        QSharedPointer<AbstractDownloadsTracker>::create(keepers.infos, keepers.runTime, summaries, nullptr);

    // Invokes the signal by its name through the meta-object. The tracker lives in the calling
    // thread, so the call is direct and slots connected directly have run when it returns.
    void allDownloadsFinished() { QMetaObject::invokeMethod(tracker.data(), "allDownloadsFinished"); }
};

struct FakeLogin1
{
    FakeLogin1()
    {
        // The three actions get an empty reply, so a call to them is answered and nothing happens
        // to the machine that runs the test.
        for (const char* member : {"PowerOff", "Suspend", "Hibernate"})
            service.setReply(LoginManager, QLatin1String(member), {});
    }
    QStringList members() const
    {
        QStringList names;
        // The one argument expected is false, logind's "interactive" parameter. Any other
        // arguments add a suffix to the name, so a comparison with plain names fails on them too.
        for (const auto& call : service.calls())
            names << call.member + (call.arguments == QVariantList{false} ? "" : " (interactive?)");
        return names;
    }
    TestDBusService service{QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1")};
};

} // namespace

void TstLocalUiPower::initTestCase()
{
    // The back end talks to the system bus: here, this private one. Qt reads
    // the address once, when the first bus connection is made.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", qgetenv("DBUS_SESSION_BUS_ADDRESS"));
    TEST_REQUIRE(testMissingSessionBus());
}

// Of two calls that set the flag to true only the first signals, giving 1. The type goes to
// suspend, is set to suspend again and returns to shutdown, giving 2. Setting through the property
// and through the setter must behave alike.
void TstLocalUiPower::settersSignalOnlyChanges()
{
    PowerFixture f;
    LocalUiDownloadsPowerManagement power(f.tracker, nullptr);
    QCOMPARE(power.shutdownComputerWhenDownloadsFinished(), false);
    QCOMPARE(power.shutdownType(), OmxQt::ShutdownComputer);
    QSignalSpy flag(&power, &AbstractUiDownloadsPowerManagement::shutdownComputerWhenDownloadsFinishedChanged);
    QSignalSpy type(&power, &AbstractUiDownloadsPowerManagement::shutdownTypeChanged);
    power.setProperty("shutdownComputerWhenDownloadsFinished", true);
    power.setShutdownComputerWhenDownloadsFinished(true);
    power.setProperty("shutdownType", QVariant::fromValue(OmxQt::SuspendComputer));
    power.setShutdownType(OmxQt::SuspendComputer);
    power.setShutdownType(OmxQt::ShutdownComputer);
    QCOMPARE(flag.count(), 1);
    QCOMPARE(type.count(), 2);
}

// The count stays 0 with the flag off, reaches 2 after two signals with it on, and stays 2 once a
// download that may start by itself is waiting.
void TstLocalUiPower::confirmationOnlyWhenAllFinishedAndFlagSet()
{
    PowerFixture f;
    auto shutdown = QSharedPointer<QtOsComputerShutdown>::create();
    LocalUiDownloadsPowerManagement power(f.tracker, shutdown);
    QSignalSpy asked(&power, &AbstractUiDownloadsPowerManagement::shutdownConfirmationRequired);
    f.allDownloadsFinished();
    QCOMPARE(asked.count(), 0); // the flag is off

    power.setShutdownComputerWhenDownloadsFinished(true);
    f.allDownloadsFinished();
    f.allDownloadsFinished();
    QCOMPARE(asked.count(), 2); // the flag stays set: asked again
    QVERIFY(power.shutdownComputerWhenDownloadsFinished());

    // A download that may start by itself arrived before the signal did.
    f.keepers.add(1, UiTestRecords::withPaths({QStringLiteral("a.bin")}));
    f.keepers.runTime->changeFlags(1, AbstractDownloadRunTimeInfo::FlagAutoStartAllowed, BfumAdd, false);
    // The confirmation depends on the tracker's state, so the test waits until the tracker has
    // taken in the new flag before it raises the signal again.
    QTRY_VERIFY(!f.tracker->isNonFinishedIdsWithAutoStartEmpty());
    f.allDownloadsFinished();
    QCOMPARE(asked.count(), 2);
}

void TstLocalUiPower::acceptedPerformsTheChosenKind_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("hibernate") << int(OmxQt::HibernateComputer) << true << QStringList{"Hibernate"};
    QTest::newRow("suspend") << int(OmxQt::SuspendComputer) << true << QStringList{"Suspend"};
    QTest::newRow("power off") << int(OmxQt::ShutdownComputer) << true << QStringList{"PowerOff"};
    // An empty list of calls marks the case in which nothing may reach logind.
    QTest::newRow("declined") << int(OmxQt::HibernateComputer) << false << QStringList();
}

void TstLocalUiPower::acceptedPerformsTheChosenKind()
{
    QFETCH(int, kind);
    QFETCH(bool, accepted);
    QFETCH(QStringList, calls);
    FakeLogin1 login1;
    // Without the registered name no call could arrive, and the declined row would pass for the
    // wrong reason.
    QVERIFY(login1.service.isRegistered());
    PowerFixture f;
    LocalUiDownloadsPowerManagement power(f.tracker, QSharedPointer<QtOsComputerShutdown>::create());
    power.setShutdownType(OmxQt::ComputerShutdownType(kind));
    // Whatever the flag says.
    power.shutdownAccepted(accepted);
    if (calls.isEmpty()) {
        // An empty list matches at once, so polling would prove nothing; a stray call gets 200 ms
        // to arrive first.
        QTest::qWait(200);
        QCOMPARE(login1.members(), calls);
    } else {
        QTRY_COMPARE(login1.members(), calls);
    }
}

// A null shutdown object has to silence both ends: no confirmation is asked for although the flag
// is set, and an acceptance makes no call.
void TstLocalUiPower::withoutShutdownObjectNothingHappens()
{
    FakeLogin1 login1;
    PowerFixture f;
    LocalUiDownloadsPowerManagement power(f.tracker, nullptr);
    QSignalSpy asked(&power, &AbstractUiDownloadsPowerManagement::shutdownConfirmationRequired);
    power.setShutdownComputerWhenDownloadsFinished(true);
    f.allDownloadsFinished();
    power.shutdownAccepted(true);
    QTest::qWait(200);
    QCOMPARE(asked.count(), 0);
    QCOMPARE(login1.members(), QStringList());
}

// The menu offers only what logind says it can do now; it asks again each time.
void TstLocalUiPower::availableTypesFollowLogind()
{
    FakeLogin1 login1;
    login1.service.setReply(LoginManager, QStringLiteral("CanPowerOff"), {QStringLiteral("yes")});
    login1.service.setReply(LoginManager, QStringLiteral("CanSuspend"), {QStringLiteral("yes")});
    // Of the answers used here only "yes" puts a type on the list; "na" and, later, "no" keep it
    // off.
    login1.service.setReply(LoginManager, QStringLiteral("CanHibernate"), {QStringLiteral("na")});
    PowerFixture f;
    LocalUiDownloadsPowerManagement power(f.tracker, QSharedPointer<QtOsComputerShutdown>::create());
    QSignalSpy changed(&power, &AbstractUiDownloadsPowerManagement::availableShutdownTypesChanged);
    // The list is empty until the first check, as the constructor does not fill it.
    QCOMPARE(power.property("availableShutdownTypes").toList(), QVariantList());
    power.checkAvailableShutdownTypes();
    // The answers come back over the bus, so the list is read only after its change signal:
    // shutdown and suspend first, then shutdown alone once suspend is refused.
    QTRY_COMPARE(changed.count(), 1);
    QCOMPARE(power.property("availableShutdownTypes").toList(),
             (QVariantList{int(OmxQt::ShutdownComputer), int(OmxQt::SuspendComputer)}));

    login1.service.setReply(LoginManager, QStringLiteral("CanSuspend"), {QStringLiteral("no")});
    power.checkAvailableShutdownTypes();
    QTRY_COMPARE(changed.count(), 2);
    QCOMPARE(power.property("availableShutdownTypes").toList(), QVariantList{int(OmxQt::ShutdownComputer)});

    LocalUiDownloadsPowerManagement remote(f.tracker, nullptr);
    // With no shutdown object there is nothing to ask, so the list is compared right away without
    // waiting.
    remote.checkAvailableShutdownTypes();
    QCOMPARE(remote.availableShutdownTypes(), QVariantList());
}

// A core application is enough: the tests need an event loop for D-Bus and timers but no display.
QTEST_GUILESS_MAIN(TstLocalUiPower)
#include "tst_localuipower.moc"
