// The preventers over the real auto-start manager, the real retry manager on
// a SQLite file, the real downloads manager (its stops counted) and the
// network switches the engine gives them.
#include "abstractdownloadsautoretrymanager.h"
#include "abstractdownloadsautostartmanager.h"
#include "abstractdownloadsautostartpreventer.h"
#include "abstractdownloadspostfinishedtasksautostartpreventer.h"
#include "inet/qt/download/abstractdownloadstopmostlogics.h"
#include "inet/qt/download/abstractdownloadsui.h"
#include "managerrig.h"
#include "qt/db/sqldatabasemanager.h"
#include "qt/misc/qttoggleswitchinverterobject.h"
#include "qt/misc/qttoggleswitchsimpleobject.h"
#include "qt/network/qtnetworkinformation.h"
#include "qt/network/qtusingallowednetworkmonitor.h"

#include <QRecursiveMutex>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Drives the auto-start preventer through its switches and checks what it does to its neighbours:
// auto-start and retries go off, running downloads are stopped, and a culprit is named for the
// interface. The rig wires a preventer to managers whose calls can be counted or queried, and the
// tests then flip the source switches and read the results straight after. Stops are counted in a
// subclass that still passes the call on, so the manager behaves as usual. Each test builds its
// own rig on its own temporary folder, so no switch state carries over.
class PreventersCountingManager : public AbstractDownloadsManager
{
    Q_OBJECT
public:
    using AbstractDownloadsManager::AbstractDownloadsManager;
    int stops = 0;
    void stopAllDownloads() override
    {
        ++stops;
        AbstractDownloadsManager::stopAllDownloads();
    }
};

using PreventersSimple = QtToggleSwitchSimpleObject;
using PreventersInverter = QtToggleSwitchInverterObject;

// The engine's preventer as the assembly builds it: not online, no allowed
// network and low battery as members.
struct PreventersRig
{
    // The managers are built in order of need: auto-start takes the downloads manager, retries
    // take the open database and the topmost logics, and the preventer takes all three managers.
    // The switches come last, on a finished preventer.
    explicit PreventersRig(const QString& folder)
    {
        manager = QSharedPointer<PreventersCountingManager>::create(
            rig.pack, rig.tools, rig.serializer, rig.infos, rig.runTime, rig.builder, rig.fileThreads, rig.auth,
            rig.ssl, rig.locks, nullptr, nullptr, nullptr);
        manager->forcedSaver()->setTicksByHand(true);
        manager->runTimeInfosUpdater()->setTicksByHand(true);
        // Static, so the number keeps growing from rig to rig: the first gets "preventers1", the
        // next "preventers2". Without it, rigs made in one process would share one name.
        static int connections = 0;
        db = QSharedPointer<SqlDatabaseManager>::create(folder + "/db.sqlite",
                                                        QStringLiteral("preventers%1").arg(++connections),
                                                        QSharedPointer<QRecursiveMutex>::create());
        db->openDatabase();
        autoStart = QSharedPointer<AbstractDownloadsAutoStartManager>::create(manager, rig.infos);
        topmost = QSharedPointer<AbstractDownloadsTopmostLogics>::create(rig.infos, manager, nullptr, nullptr);
        retries = QSharedPointer<AbstractDownloadsAutoRetryManager>::create(db, topmost, rig.infos, rig.runTime);
        preventer = std::make_unique<AbstractDownloadsAutoStartPreventer>(manager, autoStart, retries);
        allowedNetwork = QSharedPointer<QtUsingAllowedNetworkMonitor>::create(info);
        // The source is on while online, but the preventer wants a switch that is on while
        // preventing, so it is inverted. Setting `online` to false therefore starts the
        // prevention.
        preventer->addPreventingSwitch(QSharedPointer<PreventersInverter>::create(online), AbstractDownloadsUi::AspcNotOnline);
        preventer->addPreventingSwitch(QSharedPointer<PreventersInverter>::create(allowedNetwork),
                                       AbstractDownloadsUi::AspcNoAllowedNetworkInterfaceFound);
        // Added as it is, without an inverter: low battery being on is already the preventing
        // state.
        preventer->addPreventingSwitch(lowBattery, AbstractDownloadsUi::AspcLowBattery);
    }
    // Users go before what they use: the preventer first, the downloads manager last. The database
    // is closed only after the rig has dropped its retry manager, which was built on it.
    ~PreventersRig()
    {
        preventer.reset();
        retries.reset();
        topmost.reset();
        autoStart.reset();
        manager.reset();
        db->closeDatabase();
    }

    // Declared first and so destroyed last, because the managers below are built from its parts.
    ManagerRig rig;
    QSharedPointer<PreventersCountingManager> manager;
    QSharedPointer<SqlDatabaseManager> db;
    QSharedPointer<AbstractDownloadsAutoStartManager> autoStart;
    QSharedPointer<AbstractDownloadsTopmostLogics> topmost;
    QSharedPointer<AbstractDownloadsAutoRetryManager> retries;
    // Made by its initializer before the constructor's body runs, which is where the allowed
    // network monitor is built from it.
    QSharedPointer<QtNetworkInformation> info = QSharedPointer<QtNetworkInformation>::create();
    // Starts switched on, or the inverted switch would prevent from the first moment and no test
    // would begin from a free state.
    QSharedPointer<PreventersSimple> online = [] {
        auto s = QSharedPointer<PreventersSimple>::create();
        s->setSwitchedOn(true);
        return s;
    }();
    QSharedPointer<QtUsingAllowedNetworkMonitor> allowedNetwork;
    QSharedPointer<PreventersSimple> lowBattery = QSharedPointer<PreventersSimple>::create();
    std::unique_ptr<AbstractDownloadsAutoStartPreventer> preventer;
};

} // namespace

class TestAutoStartPreventers : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        qRegisterMetaType<QSharedPointer<AbstractDownload>>();
        qRegisterMetaType<QSharedPointer<CreatingDownloadAccompanyingInfo>>();
    }

    // The starting point the other tests rely on. The zero stops also show that building the
    // preventer and adding its switches stops nothing.
    void nothingOnAllowsEverything()
    {
        QTemporaryDir folder;
        PreventersRig r(folder.path());
        QVERIFY(r.autoStart->isEnabled());
        QVERIFY(r.retries->isEnabled());
        QVERIFY(!r.preventer->isPreventing());
        QCOMPARE(r.preventer->culprit(), int(AbstractDownloadsUi::AspcUnknown));
        QCOMPARE(r.manager->stops, 0);
    }

    // Not online and low battery: not online names it; when the network
    // returns the battery does, still preventing and without a second stop.
    void smallestCulpritWins()
    {
        QTemporaryDir folder;
        PreventersRig r(folder.path());
        QSignalSpy culprits(r.preventer.get(), &AbstractDownloadsAutoStartPreventer::culpritChanged);
        QSignalSpy preventing(r.preventer.get(), &AbstractDownloadsAutoStartPreventer::preventingChanged);
        // The battery comes first on purpose: the later switch must take the culprit's place, so
        // the order of arrival does not decide it.
        r.lowBattery->setSwitchedOn(true);
        r.online->setSwitchedOn(false);
        QVERIFY(r.preventer->isPreventing());
        QCOMPARE(r.preventer->culprit(), int(AbstractDownloadsUi::AspcNotOnline));
        QVERIFY(!r.autoStart->isEnabled());
        QVERIFY(!r.retries->isEnabled());
        QCOMPARE(r.manager->stops, 1);

        // Both switches above may have left entries here; only the change caused by the returning
        // network is to be counted.
        culprits.clear();
        r.online->setSwitchedOn(true);
        QCOMPARE(r.preventer->culprit(), int(AbstractDownloadsUi::AspcLowBattery));
        QCOMPARE(culprits.size(), 1);
        QVERIFY(r.preventer->isPreventing());
        // Counted since the start of the test: the battery began the prevention, and neither the
        // network's loss nor its return changed it again.
        QCOMPARE(preventing.size(), 1);
        QCOMPARE(r.manager->stops, 1);

        r.lowBattery->setSwitchedOn(false);
        QVERIFY(!r.preventer->isPreventing());
        QVERIFY(r.autoStart->isEnabled() && r.retries->isEnabled());
        QCOMPARE(r.preventer->culprit(), int(AbstractDownloadsUi::AspcUnknown));
        // On and off again: one more stop, on the way in.
        r.lowBattery->setSwitchedOn(true);
        r.lowBattery->setSwitchedOn(false);
        // The battery going on raised the count from 1 to 2, and going off added nothing.
        QCOMPARE(r.manager->stops, 2);
    }

    // Enabling the preventer by itself prevents with no switch on, so there is no reason to name.
    void enabledPreventsWithUnknownCulprit()
    {
        QTemporaryDir folder;
        PreventersRig r(folder.path());
        QSignalSpy preventing(r.preventer.get(), &AbstractDownloadsAutoStartPreventer::preventingChanged);
        QSignalSpy culprits(r.preventer.get(), &AbstractDownloadsAutoStartPreventer::culpritChanged);
        r.preventer->setEnabled(true);
        // A single enable gives two signals here, whereas a switch that begins the prevention
        // gives one, as smallestCulpritWins counts.
        QCOMPARE(preventing.size(), 2);
        QVERIFY(r.preventer->isPreventing());
        QCOMPARE(r.preventer->culprit(), int(AbstractDownloadsUi::AspcUnknown));
        // The culprit was unknown before and stays so, hence no change is told although the
        // prevention began.
        QCOMPARE(culprits.size(), 0);
        QCOMPARE(r.manager->stops, 1);
        // Setting the value it already has tells nothing: the count stays at 2.
        r.preventer->setEnabled(true);
        QCOMPARE(preventing.size(), 2);
        r.preventer->setEnabled(false);
        QVERIFY(!r.preventer->isPreventing() && r.autoStart->isEnabled());
    }

    // The start's hold: nothing starts or retries, the interface is not told
    // of it, no download is stopped; a culprit that came meanwhile still holds.
    void aHoldIsNeverShownAsPrevention()
    {
        QTemporaryDir folder;
        PreventersRig r(folder.path());
        QSignalSpy preventing(r.preventer.get(), &AbstractDownloadsAutoStartPreventer::preventingChanged);
        r.preventer->setHeld(true);
        QVERIFY(!r.autoStart->isEnabled());
        QVERIFY(!r.retries->isEnabled());
        QVERIFY(!r.preventer->isPreventing());
        // Read before any switch is touched, so a signal here could come only from the hold.
        QCOMPARE(preventing.size(), 0);
        QCOMPARE(r.manager->stops, 0);
        r.preventer->setHeld(false);
        QVERIFY(r.autoStart->isEnabled() && r.retries->isEnabled());

        // Now a real reason arrives under the hold. It is shown at once, and ending the hold must
        // not free the managers while that reason lasts.
        r.preventer->setHeld(true);
        r.online->setSwitchedOn(false);
        QVERIFY(r.preventer->isPreventing());
        r.preventer->setHeld(false);
        QVERIFY(!r.retries->isEnabled());
        QVERIFY(r.preventer->isPreventing());
        // With the hold gone and the last switch off, both managers come back.
        r.online->setSwitchedOn(true);
        QVERIFY(r.autoStart->isEnabled() && r.retries->isEnabled());
    }

    // Retries have their own setting, apart from prevention: auto-start stays on, no prevention is
    // shown and no download is stopped.
    void disablingRetriesTouchesOnlyTheRetryManager()
    {
        QTemporaryDir folder;
        PreventersRig r(folder.path());
        r.preventer->setDisableAutoRetry(true);
        QVERIFY(!r.retries->isEnabled());
        QVERIFY(r.autoStart->isEnabled());
        QVERIFY(!r.preventer->isPreventing());
        QCOMPARE(r.manager->stops, 0);
        r.preventer->setDisableAutoRetry(false);
        QVERIFY(r.retries->isEnabled());
    }

    // "AllowToUseMobileNetworks" off: an unknown network stays allowed, a
    // mobile one holds automatic start back.
    void mobileNetworksForbidden()
    {
        QTemporaryDir folder;
        PreventersRig r(folder.path());
        r.allowedNetwork->setAllowedNetworkTypes(6);
        QVERIFY(!r.preventer->isPreventing());
        QCOMPARE(r.manager->stops, 0);
        // Only the network changes here, not the setting, so the monitor has to pass a change of
        // the network on to its switch.
        r.info->setNetworkTypes(QtNetworkInformation::NetworkType::Mobile);
        QVERIFY(r.preventer->isPreventing());
        QCOMPARE(r.preventer->culprit(), int(AbstractDownloadsUi::AspcNoAllowedNetworkInterfaceFound));
        // The network is still mobile; the new value alone lifts the prevention, so a changed
        // setting is applied to the current network at once.
        r.allowedNetwork->setAllowedNetworkTypes(1);
        QVERIFY(!r.preventer->isPreventing());
    }

    void postFinishedTasksFollowTheirConditions()
    {
        QTemporaryDir folder;
        PreventersRig r(folder.path());
        // Declared after the rig, so it is destroyed before the auto-start manager it works on.
        AbstractDownloadsPostFinishedTasksAutoStartPreventer post(r.autoStart);
        auto setting = QSharedPointer<PreventersSimple>::create();
        auto battery = QSharedPointer<PreventersSimple>::create();
        post.addPreventingSwitch(setting);
        post.addPreventingSwitch(battery);
        // Read after both switches are added but still off, so adding a switch alone forbids
        // nothing.
        const bool before = r.autoStart->isPostFinishedTasksAllowed();
        QVERIFY(before);
        battery->setSwitchedOn(true);
        QVERIFY(!r.autoStart->isPostFinishedTasksAllowed());
        // The setting goes on before the battery goes off, so one switch is on throughout. The
        // tasks must stay forbidden until the last one is off, not return with the first that
        // goes.
        setting->setSwitchedOn(true);
        battery->setSwitchedOn(false);
        QVERIFY(!r.autoStart->isPostFinishedTasksAllowed());
        setting->setSwitchedOn(false);
        QVERIFY(r.autoStart->isPostFinishedTasksAllowed());
    }
};

// Runs on a core application without a GUI. The moc file is included below because the classes
// with Q_OBJECT are defined in this source file.
QTEST_GUILESS_MAIN(TestAutoStartPreventers)
#include "tst_autostartpreventers.moc"
