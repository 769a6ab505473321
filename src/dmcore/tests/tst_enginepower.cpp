// What keeps the program from shutting down by itself and what the battery
// and the network hold back: over the real downloads manager and pack, the
// real automatic-start preventers and the real settings store; the battery
// and the network status are fakes with setters.
#include "app/qt/qtabstractbatteryinfo.h"
#include "app/qt/qtabstractnetworkstatus.h"
#include "dmcoresettingskeys.h"
#include "downloadobjects/fakedownload.h"
#include "inet/qt/download/abstractdownloadsui.h"
#include "inet/qt/download/services/abstractdownloadsautostartmanager.h"
#include "inet/qt/download/services/abstractdownloadsautostartpreventer.h"
#include "inet/qt/download/services/abstractdownloadspostfinishedtasksautostartpreventer.h"
#include "managerrig.h"
#include "power/dmcoreautoshutdownpreventer.h"
#include "power/dmcorebatterystatuslogics.h"
#include "power/dmcorenetworkstatuslogics.h"
#include "qt/db/qtappsettingsinmemorymanager.h"
#include "qt/misc/qttoggleswitchsimpleobject.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

// Stands in for the device's battery. The fields are public, so a test can set a starting state
// without any signal, while set() changes the state and reports it as a running system would.
class PowerFakeBattery : public QtAbstractBatteryInfo
{
    Q_OBJECT
public:
    // The defaults describe a full battery in use: present, not charging, no mains. A level of 1.0
    // is not below even a minimum of 100 percent, so a fresh fake holds nothing back.
    bool present = true;
    bool charging = false;
    bool acLine = false;
    float charge = 1.0f;

    bool hasBattery() const override { return present; }
    bool isCharging() const override { return charging; }
    bool isACLineActive() const override { return acLine; }
    float level() const override { return charge; }

    // All four fields are written before the single changed(), so a slot that reads the getters
    // sees the new state as a whole and never a mix of old and new.
    void set(bool hasIt, bool isCharging, bool onAcLine, float level)
    {
        present = hasIt;
        charging = isCharging;
        acLine = onAcLine;
        charge = level;
        emit changed();
    }
};

class PowerFakeNetworkStatus : public QtAbstractNetworkStatus
{
    Q_OBJECT
public:
    bool roaming = false;
    bool isRoaming() const override { return roaming; }
    // Emits changed() even when the value stays the same. Writing the roaming field directly is
    // the silent way, for use before the logics exist.
    void setRoaming(bool r)
    {
        roaming = r;
        emit changed();
    }
};

// Equals 3: the 0x1 that addRunning() gives by default plus 0x2, the bit that makes a running
// download count as finished in these tests.
constexpr quint64 powerFinishedFinal = 0x1 | 0x2;

// The engine's objects around the logics, as the assembly wires them.
struct PowerRig
{
    // Builds in order of dependence: the rig is started first, then the auto-start manager, then
    // the preventers that are handed it. The battery and network logics are left out on purpose,
    // because they read settings and status while being constructed and a test must be able to
    // prepare both first.
    PowerRig()
    {
        rig.start();
        autoStart = QSharedPointer<AbstractDownloadsAutoStartManager>::create(rig.manager, rig.infos);
        autoStartPreventer = QSharedPointer<AbstractDownloadsAutoStartPreventer>::create(rig.manager, autoStart, nullptr);
        postFinishedPreventer = QSharedPointer<AbstractDownloadsPostFinishedTasksAutoStartPreventer>::create(autoStart);
        shutdown = QSharedPointer<DmCoreAutoShutdownPreventer>::create(rig.manager);
    }
    // Takes things down from the outside in: the logics go before the preventers they were given,
    // and those before the auto-start manager. The downloads rig goes last, as a member destroyed
    // after this body.
    ~PowerRig()
    {
        battery.reset();
        network.reset();
        shutdown.reset();
        autoStartPreventer.reset();
        postFinishedPreventer.reset();
        autoStart.reset();
    }

    // The flags are set before the download joins the pack, and it starts running only afterwards,
    // so the start happens to a download the manager already has. The returned pointer does not
    // own anything; it is usable only while the pack keeps the download.
    FakeDownload* addRunning(qint64 id, quint64 flags = 0x1)
    {
        auto download = QSharedPointer<FakeDownload>::create(id);
        download->record.flags = flags;
        rig.pack->addDownload(download);
        download->setRunning(true);
        return download.data();
    }
    // Writes one key as text through the store's own setValues(), so logics that already exist
    // react to the change at once.
    void setSetting(DmCoreSettings::Setting key, const QString& value)
    {
        settings->setValues({{DmCoreSettingsKeys::name(key), value}});
    }
    // Call this after the settings and the fake's starting state are in place, since the logics
    // apply both during construction.
    void makeBatteryLogics()
    {
        battery = QSharedPointer<DmCoreBatteryStatusLogics>::create(fakeBattery, shutdown, autoStartPreventer,
                                                                    postFinishedPreventer, settings);
    }
    void makeNetworkLogics()
    {
        network = QSharedPointer<DmCoreNetworkStatusLogics>::create(fakeNetwork, shutdown, autoStartPreventer,
                                                                    postFinishedPreventer, settings);
    }
    // Emits the timer's timeout by name, since QTimer does not let outside code emit it directly.
    // The connected slots run before this returns, so a test needs neither a ten-second wait nor
    // an event loop.
    void fireGraceTimer() { QMetaObject::invokeMethod(shutdown->timer(), "timeout"); }

    // Declared first, so it is constructed before the other members and destroyed after them; the
    // objects built on its manager rely on that.
    ManagerRig rig {QStringList()};
    QSharedPointer<AbstractDownloadsAutoStartManager> autoStart;
    QSharedPointer<AbstractDownloadsAutoStartPreventer> autoStartPreventer;
    QSharedPointer<AbstractDownloadsPostFinishedTasksAutoStartPreventer> postFinishedPreventer;
    QSharedPointer<QtAppSettingsInMemoryManager> settings = QSharedPointer<QtAppSettingsInMemoryManager>::create();
    QSharedPointer<DmCoreAutoShutdownPreventer> shutdown;
    QSharedPointer<PowerFakeBattery> fakeBattery = QSharedPointer<PowerFakeBattery>::create();
    QSharedPointer<PowerFakeNetworkStatus> fakeNetwork = QSharedPointer<PowerFakeNetworkStatus>::create();
    // Null until makeBatteryLogics() is called; the same holds for network and
    // makeNetworkLogics(). A test must not touch either before that.
    QSharedPointer<DmCoreBatteryStatusLogics> battery;
    QSharedPointer<DmCoreNetworkStatusLogics> network;
};

} // namespace

class TstEnginePower : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Registers the pointer type with Qt's meta-type system, which queued connections and
        // signal spies need in order to carry such an argument.
        qRegisterMetaType<QSharedPointer<AbstractDownload>>();
    }

    // Preventing starts with the first running download and ends only once
    // the grace period has passed with none; a download that starts within it
    // keeps preventing without a gap.
    void runningDownloadsPreventWithAGracePeriod()
    {
        PowerRig r;
        // Counts changes of state, not starts and stops: 1 after the first start, still 1 across
        // the gap between two downloads, 2 when the grace period ends and 3 after the restart.
        QSignalSpy changes(r.shutdown.data(), &QtAppAutoShutdownPreventObject::stateChanged);
        QCOMPARE(r.shutdown->timer()->interval(), 10000);
        QVERIFY(r.shutdown->timer()->isSingleShot());
        QVERIFY(!r.shutdown->preventsAutoShutdown());

        FakeDownload* first = r.addRunning(1);
        QVERIFY(r.shutdown->preventsAutoShutdown());
        QCOMPARE(changes.size(), 1);

        // Stopping the last running download only starts the timer; the answer stays true until
        // the timeout.
        first->setRunning(false);
        QVERIFY(r.shutdown->preventsAutoShutdown());
        QVERIFY(r.shutdown->timer()->isActive());

        // A start within the grace period stops the timer. The state never became false, so no
        // signal is due and the count stays at 1.
        FakeDownload* second = r.addRunning(2);
        QVERIFY(!r.shutdown->timer()->isActive());
        QVERIFY(r.shutdown->preventsAutoShutdown());
        QCOMPARE(changes.size(), 1);

        second->setRunning(false);
        QVERIFY(r.shutdown->timer()->isActive());
        r.fireGraceTimer();
        QVERIFY(!r.shutdown->preventsAutoShutdown());
        QCOMPARE(changes.size(), 2);

        second->setRunning(true);
        QVERIFY(r.shutdown->preventsAutoShutdown());
        QCOMPARE(changes.size(), 3);
    }

    // Seeding finished downloads count only once told so; without battery
    // logics they never do.
    void finishedDownloadsCountOnlyWhenTold()
    {
        PowerRig r;
        r.addRunning(1, powerFinishedFinal);
        QVERIFY(r.shutdown->ignoresFinishedDownloads());
        QVERIFY(!r.shutdown->preventsAutoShutdown());
        // Takes effect on the download that is already running, with no new start needed.
        r.shutdown->setIgnoreFinishedDownloads(false);
        QVERIFY(r.shutdown->preventsAutoShutdown());
        // Going back to ignoring finished downloads passes through the grace period too, just as
        // if the last download had stopped.
        r.shutdown->setIgnoreFinishedDownloads(true);
        QVERIFY(r.shutdown->timer()->isActive());
        r.fireGraceTimer();
        QVERIFY(!r.shutdown->preventsAutoShutdown());
        // A running unfinished one counts beside it.
        r.addRunning(2, 0x1);
        QVERIFY(r.shutdown->preventsAutoShutdown());
    }

    // On mains the battery logics let a seeding torrent keep the program
    // running; on battery with after-tasks disabled there, it does not, and
    // the after-tasks are held back.
    void batteryDecidesAboutSeedingDownloads()
    {
        PowerRig r;
        r.setSetting(DmCoreSettings::DisablePostFinishedTasksOnBattery, "1");
        // Set silently, because the logics do not exist yet and will read it when they are built.
        r.fakeBattery->acLine = true;
        r.makeBatteryLogics();
        r.addRunning(1, powerFinishedFinal);
        QVERIFY(!r.shutdown->ignoresFinishedDownloads());
        QVERIFY(r.shutdown->preventsAutoShutdown());
        QVERIFY(r.autoStart->isPostFinishedTasksAllowed());

        // Unplugs the mains with the battery still at 0.9. Together with the setting stored above,
        // this is enough to disable the after-tasks.
        r.fakeBattery->set(true, false, false, 0.9f);
        QVERIFY(r.shutdown->ignoresFinishedDownloads());
        QVERIFY(r.battery->switches().postFinishedTasksDisabled->isSwitchedOn());
        QVERIFY(!r.autoStart->isPostFinishedTasksAllowed());
        r.fireGraceTimer();
        QVERIFY(!r.shutdown->preventsAutoShutdown());

        // Any key's change re-applies: turning the setting off restores them.
        r.setSetting(DmCoreSettings::DisablePostFinishedTasksOnBattery, "0");
        QVERIFY(!r.battery->switches().postFinishedTasksDisabled->isSwitchedOn());
        QVERIFY(r.autoStart->isPostFinishedTasksAllowed());
        // Download 1 has been running all along, so it prevents shutdown again as soon as finished
        // downloads count.
        QVERIFY(r.shutdown->preventsAutoShutdown());
    }

    // The minimum is a percentage stored as text, the level a fraction. With "15" the limit is
    // 0.15: 0.14 is low, but 0.15 is not, since the level must be strictly below it. Charging,
    // mains power or having no battery rules out "low" at any level.
    void lowBatteryHoldsDownloadsBack_data()
    {
        QTest::addColumn<QString>("minimum");
        QTest::addColumn<bool>("hasBattery");
        QTest::addColumn<bool>("charging");
        QTest::addColumn<bool>("acLine");
        QTest::addColumn<float>("level");
        QTest::addColumn<bool>("low");
        QTest::newRow("below the minimum") << "15" << true << false << false << 0.14f << true;
        QTest::newRow("at the minimum") << "15" << true << false << false << 0.15f << false;
        QTest::newRow("charging") << "15" << true << true << false << 0.05f << false;
        QTest::newRow("on mains") << "15" << true << false << true << 0.05f << false;
        QTest::newRow("no battery") << "15" << false << false << false << 0.0f << false;
        // A limit of 0 switches the check off for an empty battery, as 0.0 is not below 0. A
        // negative minimum and text that is no number give the same result.
        QTest::newRow("minimum 0") << "0" << true << false << false << 0.0f << false;
        QTest::newRow("negative minimum") << "-5" << true << false << false << 0.0f << false;
        QTest::newRow("no number") << "x" << true << false << false << 0.0f << false;
        // Levels outside 0..1 are compared as given.
        QTest::newRow("level above 1") << "100" << true << false << false << 1.5f << false;
        // The limit is 0.01, and -0.5 is below it, so the level counts as low without being
        // clamped to 0 first.
        QTest::newRow("negative level") << "1" << true << false << false << -0.5f << true;
    }
    void lowBatteryHoldsDownloadsBack()
    {
        QFETCH(QString, minimum);
        QFETCH(bool, hasBattery);
        QFETCH(bool, charging);
        QFETCH(bool, acLine);
        QFETCH(float, level);
        QFETCH(bool, low);
        PowerRig r;
        r.setSetting(DmCoreSettings::BatteryMinimumPowerLevelToRunDownloads, minimum);
        r.makeBatteryLogics();
        // The fake is still full here, so for each row the result checked below comes from the
        // report made by set().
        QVERIFY(!r.battery->switches().preventing->isSwitchedOn());
        r.fakeBattery->set(hasBattery, charging, acLine, level);
        QCOMPARE(r.battery->switches().preventing->isSwitchedOn(), low);
        QCOMPARE(r.autoStartPreventer->isPreventing(), low);
        QCOMPARE(r.autoStart->isEnabled(), !low);
        QCOMPARE(r.autoStartPreventer->culprit(),
                 int(low ? AbstractDownloadsUi::AspcLowBattery : AbstractDownloadsUi::AspcUnknown));
        // Holds for low rows too: a low battery stops downloads from starting, while the
        // after-tasks depend on a setting of their own, left at its default here.
        QCOMPARE(r.battery->switches().postFinishedTasksDisabled->isSwitchedOn(), false);
    }

    // The logics read the state they are built in at once, and a changed
    // minimum applies without a battery report.
    void batteryStateAtConstructionAndSettingChanges()
    {
        PowerRig r;
        // The level stays at 0.10 throughout and only the minimum moves: 20 makes it low, 5 does
        // not, 50 does again.
        r.fakeBattery->charge = 0.10f;
        r.setSetting(DmCoreSettings::BatteryMinimumPowerLevelToRunDownloads, "20");
        r.makeBatteryLogics();
        QVERIFY(r.autoStartPreventer->isPreventing());
        r.setSetting(DmCoreSettings::BatteryMinimumPowerLevelToRunDownloads, "5");
        QVERIFY(!r.autoStartPreventer->isPreventing());
        // Replacing all values and resetting to defaults are other ways into the store than
        // setValues(), and the logics must react to each. The last check also needs a default
        // minimum of no more than 10 percent.
        r.settings->setAllValues({{DmCoreSettingsKeys::name(DmCoreSettings::BatteryMinimumPowerLevelToRunDownloads),
                                   "50"}},
                                 QString());
        QVERIFY(r.autoStartPreventer->isPreventing());
        r.settings->resetToDefaults();
        QVERIFY(!r.autoStartPreventer->isPreventing());
    }

    // Roaming holds downloads and after-tasks back unless allowed; allowing
    // it releases both at once.
    void roamingHoldsBackUnlessAllowed()
    {
        PowerRig r;
        r.setSetting(DmCoreSettings::AllowToUseRoamingNetworks, "0");
        r.makeNetworkLogics();
        QVERIFY(!r.network->switches().preventing->isSwitchedOn());
        r.fakeNetwork->setRoaming(true);
        QVERIFY(r.network->switches().preventing->isSwitchedOn());
        QVERIFY(r.network->switches().postFinishedTasksDisabled->isSwitchedOn());
        QCOMPARE(r.autoStartPreventer->culprit(), int(AbstractDownloadsUi::AspcNetworkRoaming));
        QVERIFY(!r.autoStart->isPostFinishedTasksAllowed());

        // The network is still roaming here; only the permission changes, and no network report is
        // sent.
        r.setSetting(DmCoreSettings::AllowToUseRoamingNetworks, "1");
        QVERIFY(!r.network->switches().preventing->isSwitchedOn());
        QVERIFY(!r.network->switches().postFinishedTasksDisabled->isSwitchedOn());
        QVERIFY(!r.autoStartPreventer->isPreventing());
        QVERIFY(r.autoStart->isPostFinishedTasksAllowed());

        // Withdrawing the permission while roaming prevents again at once. The end of roaming then
        // releases the downloads although the setting still forbids it.
        r.setSetting(DmCoreSettings::AllowToUseRoamingNetworks, "0");
        QVERIFY(r.autoStartPreventer->isPreventing());
        r.fakeNetwork->setRoaming(false);
        QVERIFY(!r.autoStartPreventer->isPreventing());
    }

    // Roaming and low battery together: the smaller culprit names it, and
    // the other keeps preventing when one ends.
    void roamingAndLowBatteryTogether()
    {
        PowerRig r;
        r.setSetting(DmCoreSettings::BatteryMinimumPowerLevelToRunDownloads, "15");
        r.fakeBattery->charge = 0.1f;
        // Both conditions hold before either logics object exists, so each starts out preventing:
        // 0.1 is below 0.15, and roaming is not allowed by default.
        r.fakeNetwork->roaming = true;
        r.makeBatteryLogics();
        r.makeNetworkLogics();
        // Roaming is named although the battery logics were built first, so the order of
        // registration does not decide.
        QCOMPARE(r.autoStartPreventer->culprit(), int(AbstractDownloadsUi::AspcNetworkRoaming));
        r.fakeNetwork->setRoaming(false);
        QVERIFY(r.autoStartPreventer->isPreventing());
        QCOMPARE(r.autoStartPreventer->culprit(), int(AbstractDownloadsUi::AspcLowBattery));
    }
};

// Runs the tests under a QCoreApplication, which gives the grace timer an event dispatcher to
// start on without needing a display.
QTEST_GUILESS_MAIN(TstEnginePower)
#include "tst_enginepower.moc"
