// The network condition switches: the inverter, the allowed-network monitor
// over the network information, the online state with its forced checks
// (a fake system monitor and checker, re-checks driven by the test) and the
// minimal query mode of the final builder.
#include "abstractdownloadsqueryminimalmodemanager.h"
#include "inet/qt/download/abstractdownloadsmodulestools.h"
#include "inet/qt/download/abstractfinaldownloadbuilder.h"
#include "qt/misc/os/qtnetworkonlinestateforcedchecker.h"
#include "qt/misc/qttoggleswitchinverterobject.h"
#include "qt/misc/qttoggleswitchsimpleobject.h"
#include "qt/network/qtnetworkinformation.h"
#include "qt/network/qtnetworkonlinestatemonitor2.h"
#include "qt/network/qtusingallowednetworkmonitor.h"

#include <QSignalSpy>
#include <QTest>
#include <functional>

namespace {

using SwitchesNetType = QtNetworkInformation::NetworkType;

// Stands in for the real checker: check() only counts its calls and the test sends each result
// itself, so an answer can come late, repeatedly or without any check having been asked for.
class SwitchesFakeChecker : public QtNetworkOnlineStateForcedChecker
{
    Q_OBJECT
public:
    int checks = 0;
    bool httpError = false;
    bool lastFailureWasHttpError() const override { return httpError; }
    void check() override { ++checks; }
    // The tests send 1 for online, 0 for offline and -1 for no check possible. They read the
    // monitor on the next line, so it has to react before emit returns.
    void answer(int isOnline) { emit result(isOnline); }
};

// The online monitor over a system switch the test sets; re-checks wait in a
// list until the test runs them.
struct OnlineRig
{
    QSharedPointer<QtToggleSwitchSimpleObject> system = QSharedPointer<QtToggleSwitchSimpleObject>::create();
    QSharedPointer<SwitchesFakeChecker> checker = QSharedPointer<SwitchesFakeChecker>::create();
    QList<int> delays;
    QList<std::function<void()>> waiting;
    // Declared last so that it is destroyed first, while the switch, the checker and the lists its
    // callback writes to still exist.
    std::unique_ptr<QtNetworkOnlineStateMonitor2> monitor;

    // The system state is set before the monitor is built, because a monitor that starts offline
    // asks for its first check at once. Without withChecker the monitor gets an empty weak
    // pointer, yet the rig's own checker still exists and its counter can be read.
    explicit OnlineRig(bool systemOnline, bool withChecker = true)
    {
        system->setSwitchedOn(systemOnline);
        QWeakPointer<QtNetworkOnlineStateForcedChecker> weak;
        if (withChecker)
            weak = checker;
        // The callback captures this, so a rig must stay where it was built. It records the delay
        // in seconds and never waits for it.
        monitor = std::make_unique<QtNetworkOnlineStateMonitor2>(
            system, weak, [this](int seconds, QObject*, std::function<void()> call) {
                delays.append(seconds);
                waiting.append(std::move(call));
            });
    }
    void runWaiting()
    {
        // The list is taken out before the calls run: a call that schedules another check appends
        // to waiting, which would invalidate the iterators of a loop over the member. Such a new
        // call waits for the next runWaiting().
        const auto calls = std::exchange(waiting, {});
        for (const auto& call : calls)
            call();
    }
};

} // namespace

class TestNetworkSwitches : public QObject
{
    Q_OBJECT
private slots:
    void inverterFollowsItsSource()
    {
        auto source = QSharedPointer<QtToggleSwitchSimpleObject>::create();
        auto inverter = QSharedPointer<QtToggleSwitchInverterObject>::create(source);
        QtToggleSwitchInverterObject twice(inverter);
        QSignalSpy changes(inverter.data(), &QtToggleSwitchObject::switchedOnChanged);
        QVERIFY(inverter->isSwitchedOn());
        QVERIFY(!twice.isSwitchedOn());
        source->setSwitchedOn(true);
        // The repeated value must not emit again, hence the single change expected below.
        source->setSwitchedOn(true);
        QCOMPARE(changes.size(), 1);
        QVERIFY(!inverter->isSwitchedOn());
        QVERIFY(twice.isSwitchedOn());
    }

    void allowedNetworkFollowsTypesAndMask_data()
    {
        QTest::addColumn<int>("types");
        QTest::addColumn<int>("mask");
        QTest::addColumn<bool>("on");
        QTest::newRow("mask 1, mobile") << int(SwitchesNetType::Mobile) << 1 << true;
        // What this platform reports: no type a mask could forbid.
        QTest::newRow("mask 6, unknown only") << int(SwitchesNetType::Unknown) << 6 << true;
        QTest::newRow("mask 6, ethernet and wlan") << int(SwitchesNetType::Ethernet) + int(SwitchesNetType::WLAN) << 6 << true;
        // One forbidden type is enough to switch off, even with an allowed one beside it.
        QTest::newRow("mask 6, mobile beside wlan") << int(SwitchesNetType::WLAN) + int(SwitchesNetType::Mobile) << 6 << false;
        QTest::newRow("mask 6, mobile") << int(SwitchesNetType::Mobile) << 6 << false;
        // Unknown passes on its own but does not excuse the mobile network reported with it.
        QTest::newRow("mask 6, unknown beside mobile") << int(SwitchesNetType::Unknown) + int(SwitchesNetType::Mobile) << 6 << false;
        QTest::newRow("mask 6, no network") << 0 << 6 << false;
    }
    void allowedNetworkFollowsTypesAndMask()
    {
        QFETCH(int, types);
        QFETCH(int, mask);
        QFETCH(bool, on);
        auto info = QSharedPointer<QtNetworkInformation>::create();
        QtUsingAllowedNetworkMonitor monitor(info);
        QVERIFY(monitor.isSwitchedOn());
        monitor.setAllowedNetworkTypes(mask);
        // The spy starts after the mask is set, so the one change of an "off" row comes from the
        // new types alone. This needs the monitor to be still on with the mask and the initial
        // types.
        QSignalSpy changes(&monitor, &QtToggleSwitchObject::switchedOnChanged);
        info->setNetworkTypes(QtNetworkInformation::NetworkTypes::fromInt(types));
        QCOMPARE(monitor.isSwitchedOn(), on);
        QCOMPARE(changes.size(), on ? 0 : 1);
        // Mobile networks allowed again.
        monitor.setAllowedNetworkTypes(1);
        // The wider mask takes effect without a new report from the network information, even in
        // the row with no network.
        QVERIFY(monitor.isSwitchedOn());
    }

    void offlineRechecksWithGrowingDelays()
    {
        OnlineRig rig(false);
        QVERIFY(!rig.monitor->isSwitchedOn());
        QCOMPARE(rig.checker->checks, 1);
        for (int i = 0; i < 6; ++i) {
            // The answer has to come first: a failed result queues the re-check, and runWaiting()
            // then performs it.
            rig.checker->answer(0);
            rig.runWaiting();
        }
        QCOMPARE(rig.delays, QList<int>({5, 10, 20, 40, 60, 60}));
        // One check from the start plus six re-checks. The delays double from 5 to 40 and then
        // stop at 60 instead of reaching 80.
        QCOMPARE(rig.checker->checks, 7);
        // "No check possible" counts as offline too.
        rig.checker->answer(-1);
        QCOMPARE(rig.delays.size(), 7);
        QVERIFY(!rig.monitor->isSwitchedOn());
    }

    void checkThatGotAnHttpAnswerSchedulesNone()
    {
        OnlineRig rig(false);
        // Set before the answer, since the monitor can ask for the kind of failure as soon as the
        // result arrives.
        rig.checker->httpError = true;
        rig.checker->answer(0);
        QVERIFY(rig.delays.isEmpty());
        QVERIFY(!rig.monitor->isSwitchedOn());
    }

    void forcedOnlineLastsUntilTheSystemSaysOnline()
    {
        OnlineRig rig(false);
        QSignalSpy changes(rig.monitor.get(), &QtToggleSwitchObject::switchedOnChanged);
        rig.checker->answer(1);
        QVERIFY(rig.monitor->isSwitchedOn());
        QVERIFY(rig.monitor->isForcedOnline());
        // A second offline report leaves the switch on.
        emit rig.system->switchedOnChanged();
        QVERIFY(rig.monitor->isSwitchedOn());
        // While forced online, an offline report starts no new check; the count is still the one
        // from construction.
        QCOMPARE(rig.checker->checks, 1);

        rig.system->setSwitchedOn(true);
        QVERIFY(rig.monitor->isSwitchedOn());
        QVERIFY(!rig.monitor->isForcedOnline());
        // Forced online was cleared: offline now switches off and checks again.
        rig.system->setSwitchedOn(false);
        QVERIFY(!rig.monitor->isSwitchedOn());
        QCOMPARE(rig.checker->checks, 2);
        // The two changes are the forced switch-on and the final switch-off. The system taking
        // over in between emitted none, as the switch was on already.
        QCOMPARE(changes.size(), 2);
        // An online result while the system says online changes nothing.
        rig.system->setSwitchedOn(true);
        rig.checker->answer(1);
        QVERIFY(!rig.monitor->isForcedOnline());
    }

    // The system says online: no check runs, and a failed one that comes in
    // anyway neither switches off nor schedules another.
    void failedCheckNeverHoldsAnOnlineSystem()
    {
        OnlineRig rig(true);
        QVERIFY(rig.monitor->isSwitchedOn());
        QCOMPARE(rig.checker->checks, 0);
        for (int answer : {0, -1}) {
            rig.checker->answer(answer);
            QVERIFY(rig.monitor->isSwitchedOn());
        }
        QVERIFY(rig.delays.isEmpty());
        QVERIFY(!rig.monitor->isForcedOnline());
    }

    void goneCheckerStartsNoCheck()
    {
        OnlineRig rig(false, false);
        QCOMPARE(rig.checker->checks, 0);
        OnlineRig later(false);
        QCOMPARE(later.checker->checks, 1);
        later.checker->answer(0);
        // The re-check is already queued when the checker goes, so running it must cope with a
        // weak pointer that has expired.
        later.checker.reset();
        later.runWaiting();
        QVERIFY(!later.monitor->isSwitchedOn());
    }

    // The minimal mode follows the allowed-network monitor inverted: on a
    // forbidden network new downloads are queried minimally.
    void minimalModeFollowsTheInvertedMonitor()
    {
        auto info = QSharedPointer<QtNetworkInformation>::create();
        auto allowed = QSharedPointer<QtUsingAllowedNetworkMonitor>::create(info);
        auto builder = QSharedPointer<AbstractFinalDownloadBuilder>::create(
            QSharedPointer<AbstractDownloadsModulesTools>(), nullptr, nullptr, nullptr);
        AbstractDownloadsQueryMinimalModeManager minimal(QSharedPointer<QtToggleSwitchInverterObject>::create(allowed),
                                                         builder);
        QVERIFY(!builder->isQueryMinimalMode());
        allowed->setAllowedNetworkTypes(6);
        // Mobile under mask 6 turns the allowed switch off, the inverter on, and with it the
        // builder's minimal mode. WLAN below reverses the chain.
        info->setNetworkTypes(SwitchesNetType::Mobile);
        QVERIFY(builder->isQueryMinimalMode());
        info->setNetworkTypes(SwitchesNetType::WLAN);
        QVERIFY(!builder->isQueryMinimalMode());
    }
};

QTEST_GUILESS_MAIN(TestNetworkSwitches)
#include "tst_networkswitches.moc"
