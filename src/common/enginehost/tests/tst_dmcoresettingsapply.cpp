/*
 * Checks that a value written to the settings manager under its key reaches the engine objects
 * that act on it, and that other objects are left alone. Each test builds its own SettingsRun,
 * starts the engine, writes settings, waits, compares what the receiving objects hold and stops
 * the engine. Network side values come into force in the network thread, so settle() waits for
 * that thread; disk task values belong to another object with its own thread and are polled for.
 * The recording torrent module keeps a growing log of the options sent to it, which lets the tests
 * count how often that group was applied.
 */
#include <QTest>
#include <QThread>

#include "appsettingsmanager.h"
#include "appnetworkcore.h"
#include "commonappcorehelper.h"
#include "qt/network/networkaccesschief.h"
#include "disktasks/dmcoremiscdisktasksmodule.h"
#include "disktasks/dmcoremiscdisktaskssettingsapply.h"
#include "dmcoresettings.h"
#include "dmcoresettingskeys.h"
#include "dmcoresettingsvalues.h"
#include "engine/dmcoredownloadsmodule.h"
#include "engine/dmcoremodule.h"
#include "enginehostrun.h"
#include "inet/qt/download/abstractdownloadmodule.h"
#include "inet/qt/download/abstractdownloadsmoduleskeeper.h"
#include "inet/qt/download/abstractnetworkaccesschief.h"
#include "inet/qt/download/services/abstractdownloadsautostartmanager.h"
#include "inet/qt/download/services/abstractdownloadsnetworkusagemanager.h"
#include "inet/qt/download/services/externalapplauncherforfinisheddownloads.h"
#include "inet/qt/download/services/abstractdownloadsosautosleepprevent.h"
#include "inet/qt/download/services/miscdefaultsfornewdownloads.h"
#include "qt/db/downloads/abstractdownloadsmodules.h"
#include "qt/misc/antivirus/qtabstractantivirusmanager.h"

using S = DmCoreSettings::Setting;

namespace {

QString key(S setting)
{
    return DmCoreSettingsKeys::name(setting);
}

// The engine over the web module and the recording "downloadstorrent".
struct SettingsRun
{
    EngineHome home;
    // Declared after home, so it is destroyed first: the host is gone before the home it was built
    // on.
    std::unique_ptr<AppEngineHost> host;

    SettingsRun()
    {
        host = makeEngineHost(engineOptions(home, home.modulesFolderWithRecordingTorrent({"downloadsweb"})));
    }
    // A null host counts as a failed start. The other helpers follow their pointers unchecked, so
    // tests call them only after this returned true.
    bool start() { return host && host->startEngine(); }
    const DmCoreDownloadsModule& engine() const { return *host->dmCore()->m_downloadsModule; }
    const DmCoreMiscDiskTasksSettingsApply& diskApply() const
    {
        return *host->dmCore()->m_miscDiskTasksModule->m_settingsApply;
    }
    // What the apply object holds, read in its own thread, which changes it.
    template <typename Read>
    auto atDiskApply(Read read) const
    {
        // The cast is needed because invokeMethod takes a non-const object; the readers passed in
        // only look.
        auto* apply = const_cast<DmCoreMiscDiskTasksSettingsApply*>(&diskApply());
        // The result type must be default constructible and assignable, so a reader returns a
        // value, not a reference.
        decltype(read(*apply)) value{};
        // The blocking connection returns only after the lambda has run, so capturing locals by
        // reference works. Within the object's own thread a blocking call would wait for itself
        // for ever, hence the direct connection there.
        QMetaObject::invokeMethod(apply, [&] { value = read(*apply); },
                                  apply->thread() == QThread::currentThread() ? Qt::DirectConnection
                                                                              : Qt::BlockingQueuedConnection);
        return value;
    }
    // The uid is copied out in the apply object's thread, so the antivirus pointer never leaves
    // it. "(none)" tells a missing antivirus from one whose uid is empty.
    QString antivirusUid() const
    {
        return atDiskApply([](const DmCoreMiscDiskTasksSettingsApply& a) {
            return a.antivirus() ? a.antivirus()->uid() : QStringLiteral("(none)");
        });
    }
    QSharedPointer<AppSettingsManager> settings() const { return host->coreHelper()->settingsManager(); }
    // Values are applied in the engine's threads: a call there after the change has been applied.
    void settle()
    {
        // The first call waits behind work already queued in the network thread. The wait then
        // runs this thread's event loop, so calls queued to it are delivered, and the second call
        // waits behind whatever they posted. Disk tasks are not covered: tests on those use QTRY
        // macros.
        host->runInNetworkThread([] {});
        QTest::qWait(50);
        host->runInNetworkThread([] {});
    }
    // Each entry is itself a list, the option name at 0 and its value at 1, oldest first. Without
    // the module the list is empty.
    QVariantList torrentOptions() const
    {
        const auto module = host->downloadsModules()->keeper()->module("downloadstorrent");
        return module ? module->getCustomInfo("recordedOptions").toList() : QVariantList();
    }
    QStringList lastTorrentOptionNames(int count) const
    {
        QStringList names;
        const QVariantList all = torrentOptions();
        // The start is held at 0 when fewer entries exist: 20 entries and a count of 8 give 12 to
        // 19, while 5 entries give 0 to 4 instead of starting at -3.
        for (qsizetype i = qMax<qsizetype>(0, all.size() - count); i < all.size(); ++i)
            names.append(all.at(i).toList().value(0).toString());
        return names;
    }
};

// The order is part of the check, and positions serve as offsets: btTrackerList is 1 and
// btEnablePortForwarding is 6. A change in the number of names also changes the 8 and 16 used in
// the tests.
const QStringList TorrentOptionNames = {"btSessionPort",  "btTrackerList", "btEncryptionPolicy",
                                        "btEnableDht",    "btEnableUtp",   "btEnableLsd",
                                        "btEnablePortForwarding", "btEnablePex"};

} // namespace

// QTest runs the slots in declaration order, and a slot with a matching _data slot once per row.
class TstDmCoreSettingsApply : public QObject
{
    Q_OBJECT
private slots:
    void torrentOptionsReSentInOrder();
    void connectionsAndSpeeds();
    void powerGroupAlone();
    void unknownNamesAreIgnored();
    void scheduleForNewDownloads_data();
    void scheduleForNewDownloads();
    void antivirusChoice_data();
    void antivirusChoice();
    void resetAppliesEveryGroup();
};

void TstDmCoreSettingsApply::torrentOptionsReSentInOrder()
{
    SettingsRun run;
    QVERIFY(run.start());
    QCOMPARE(run.lastTorrentOptionNames(8), TorrentOptionNames);
    const int before = int(run.torrentOptions().size());

    // Two keys in one setValues call give one round of eight options, and the single key below
    // gives another, hence before + 16.
    run.settings()->setValues({{key(S::BtEnableTrackerList), "1"}, {key(S::BtTrackerList), "udp://a\n\nudp://b\n"}});
    run.settle();
    run.settings()->setValue(key(S::BtEnablePortForwarding), "0");
    run.settle();
    const QVariantList options = run.torrentOptions();
    QCOMPARE(int(options.size()), before + 16);
    QCOMPARE(run.lastTorrentOptionNames(8), TorrentOptionNames);
    // If before is 8, the first round fills entries 8 to 15 and the second 16 to 23, so this reads
    // 17 and the next check 22. The tracker list is sent again although only port forwarding
    // changed, with its blank lines dropped.
    QCOMPARE(options.at(before + 8 + 1).toList().at(1).toStringList(), (QStringList {"udp://a", "udp://b"}));
    QCOMPARE(options.at(before + 8 + 6).toList().at(1), QVariant(false));
    QVERIFY(run.host->stopEngine());
}

void TstDmCoreSettingsApply::connectionsAndSpeeds()
{
    SettingsRun run;
    QVERIFY(run.start());
    run.settings()->setValues({{key(S::MaxConnections), "7"}, {key(S::MaxConnectionsPerServer), "3"},
                               {key(S::MaxDownloadSpeed), "50000"}});
    run.settle();
    NetworkUsageSettings atChief;
    run.host->runInNetworkThread([&] { atChief = run.host->networkCore()->m_nac->networkUsageSettings(); });
    QCOMPARE(atChief.maxConnections, 7);
    QCOMPARE(atChief.maxConnectionsPerServer, 3);
    QCOMPARE(atChief.maxDownloadSpeed, qint64(50000));
    const NetworkUsageSettings atManager = run.engine().m_networkUsageManager->networkUsageSettings();
    // The manager gets the speed limit but 0 for both counts, although the settings say 7 and 3;
    // the counts go to the chief.
    QCOMPARE(atManager.maxConnections, 0);
    QCOMPARE(atManager.maxConnectionsPerServer, 0);
    QCOMPARE(atManager.maxDownloadSpeed, qint64(50000));

    // A negative speed passes on: the chief keeps it, the manager keeps its limits.
    run.settings()->setValue(key(S::MaxDownloadSpeed), "-5");
    run.settle();
    run.host->runInNetworkThread([&] { atChief = run.host->networkCore()->m_nac->networkUsageSettings(); });
    QCOMPARE(atChief.maxDownloadSpeed, qint64(-5));
    QCOMPARE(run.engine().m_networkUsageManager->networkUsageSettings().maxDownloadSpeed, qint64(50000));

    // A negative count passes on as it is: the chief keeps it, the automatic start refuses it
    // and keeps its last settings, the manager still gets 0.
    QCOMPARE(run.engine().m_autoStartManager->settings().maxConnections, 7);
    run.settings()->setValue(key(S::MaxConnections), "-3");
    run.settle();
    run.host->runInNetworkThread([&] { atChief = run.host->networkCore()->m_nac->networkUsageSettings(); });
    QCOMPARE(atChief.maxConnections, -3);
    QCOMPARE(run.engine().m_autoStartManager->settings().maxConnections, 7);
    QCOMPARE(run.engine().m_networkUsageManager->networkUsageSettings().maxConnections, 0);
    QVERIFY(run.host->stopEngine());
}

void TstDmCoreSettingsApply::powerGroupAlone()
{
    SettingsRun run;
    QVERIFY(run.start());
    const auto& sleep = *run.engine().m_osAutoSleepPrevent;
    run.settings()->setValues({{key(S::PreventOsAutoSleepIfDownloadsRunning), "1"},
                               {key(S::PreventOsAutoSleepIfDownloadsRunning_IncludingScheduled), "1"}});
    run.settle();
    QVERIFY(sleep.isEnabled() && sleep.isIncludingScheduled());
    // Values the test gives the objects of the other groups: a group applied again would overwrite them.
    const auto& e = run.engine();
    // Numbers no setting holds here, so a group applied again would show as a difference.
    NetworkUsageSettings usage;
    usage.maxConnections = 123;
    usage.maxDownloadSpeed = 4567;
    AbstractDownloadsAutoStartManager::Settings autoStart = e.m_autoStartManager->settings();
    autoStart.maxDownloads = 77;
    run.host->runInNetworkThread([&] {
        run.host->networkCore()->m_nac->setNetworkUsageSettings(usage);
        e.m_networkUsageManager->setNetworkUsageSettings(usage);
        e.m_autoStartManager->setSettings(autoStart);
        // The setting itself stays at its default, which is off, so applying that group again
        // would clear this flag.
        e.m_miscDefaultsForNewDownloads->setSchedulerEnabled(true);
    });
    const int torrentOptions = int(run.torrentOptions().size());
    run.settings()->setValue(key(S::PreventOsAutoSleepIfDownloadsRunning_IncludingScheduled), "0");
    run.settle();
    QVERIFY(!sleep.isIncludingScheduled());
    QCOMPARE(int(run.torrentOptions().size()), torrentOptions);
    // Filled in the network thread but compared in the test's own, because a failing QCOMPARE
    // inside the lambda would only leave the lambda. The order is chief, usage manager, automatic
    // start, scheduler flag.
    QList<bool> kept;
    run.host->runInNetworkThread([&] {
        kept = {run.host->networkCore()->m_nac->networkUsageSettings() == usage,
                e.m_networkUsageManager->networkUsageSettings() == usage, e.m_autoStartManager->settings() == autoStart,
                e.m_miscDefaultsForNewDownloads->isSchedulerEnabled()};
    });
    QCOMPARE(kept, (QList<bool> {true, true, true, true}));

    // Switched off, the details wait for the main key.
    run.settings()->setValue(key(S::PreventOsAutoSleepIfDownloadsRunning), "0");
    run.settle();
    // The "1" is stored but has no effect while the main key is "0"; switching the main key on
    // brings it into force without writing it again.
    run.settings()->setValue(key(S::PreventOsAutoSleepIfDownloadsRunning_IncludingScheduled), "1");
    run.settle();
    QVERIFY(!sleep.isEnabled() && !sleep.isIncludingScheduled());
    run.settings()->setValue(key(S::PreventOsAutoSleepIfDownloadsRunning), "1");
    run.settle();
    QVERIFY(sleep.isEnabled() && sleep.isIncludingScheduled());
    QVERIFY(run.host->stopEngine());
}

void TstDmCoreSettingsApply::unknownNamesAreIgnored()
{
    SettingsRun run;
    QVERIFY(run.start());
    const int torrentOptions = int(run.torrentOptions().size());
    // The second name merely contains a real key, so names have to match as a whole.
    run.settings()->setValues({{"NoSuchEngineSetting", "1"}, {"Snail_" + key(S::MaxDownloadSpeed), "10"}});
    run.settle();
    QCOMPARE(int(run.torrentOptions().size()), torrentOptions);
    QVERIFY(run.host->stopEngine());
}

void TstDmCoreSettingsApply::scheduleForNewDownloads_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("days");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::newRow("three parts") << "127:60:120" << 127 << 60 << 120;
    // Without exactly these three parts nothing is taken, not even the valid 127 and 60.
    QTest::newRow("two parts") << "127:60" << 0 << 0 << 0;
    QTest::newRow("empty") << "" << 0 << 0 << 0;
    // A part that is no number becomes 0 by itself, while the other two are kept.
    QTest::newRow("not a number") << "x:60:120" << 0 << 60 << 120;
}

void TstDmCoreSettingsApply::scheduleForNewDownloads()
{
    QFETCH(QString, text);
    QFETCH(int, days);
    QFETCH(int, from);
    QFETCH(int, to);
    SettingsRun run;
    QVERIFY(run.start());
    run.settings()->setValues({{key(S::EnableSchedulerForNewDownloads), "1"}, {key(S::ScheduleForNewDownloads), text}});
    run.settle();
    const auto& defaults = *run.engine().m_miscDefaultsForNewDownloads;
    // The switch is independent of the text: it is on even in the rows where the schedule comes
    // out as all zeros.
    QVERIFY(defaults.isSchedulerEnabled());
    QCOMPARE(defaults.schedule(), (DownloadScheduleRecord {days, from, to}));
    QVERIFY(run.host->stopEngine());
}

void TstDmCoreSettingsApply::antivirusChoice_data()
{
    QTest::addColumn<QString>("uid");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("args");
    QTest::addColumn<QString>("chosen");
    // An empty last column means that no antivirus is chosen. A custom one needs both path and
    // arguments, and an unknown uid does not fall back to them.
    QTest::newRow("path without arguments") << "" << "/usr/bin/scan" << "" << "";
    QTest::newRow("unknown uid") << "noSuchScanner" << "/usr/bin/scan" << "%path%" << "";
    QTest::newRow("path and arguments") << "" << "/usr/bin/scan" << "--file %path%" << "userCustom";
    QTest::newRow("defaults") << "" << "" << "%path%" << "";
}

void TstDmCoreSettingsApply::antivirusChoice()
{
    QFETCH(QString, uid);
    QFETCH(QString, path);
    QFETCH(QString, args);
    QFETCH(QString, chosen);
    SettingsRun run;
    QVERIFY(run.start());
    run.settings()->setValues({{key(S::AntivirusUid), uid},
                               {key(S::AntivirusPath), path},
                               {key(S::AntivirusArgs), args},
                               {key(S::AutoLaunchAntivirusForFinishedDownloads), "1"}});
    QTRY_COMPARE(run.antivirusUid(), chosen.isEmpty() ? QStringLiteral("(none)") : chosen);
    // Every row asks for the automatic check, yet it is on only when an antivirus was chosen.
    QCOMPARE(run.atDiskApply([](const auto& a) { return a.isAutomaticCheckEnabled(); }), !chosen.isEmpty());
    QVERIFY(run.host->stopEngine());
}

void TstDmCoreSettingsApply::resetAppliesEveryGroup()
{
    SettingsRun run;
    QVERIFY(run.start());
    run.settings()->setValues({{key(S::MaxConnections), "9"},
                               {key(S::MaxDownloads), "9"},
                               {key(S::EnableSchedulerForNewDownloads), "1"},
                               {key(S::PreventOsAutoSleepIfDownloadsRunning), "1"},
                               {key(S::AntivirusPath), "/usr/bin/scan"},
                               {key(S::AntivirusArgs), "%path%"},
                               {key(S::LaunchExternalAppOnDownloadCompletion), "1"},
                               {key(S::LaunchExternalAppOnDownloadCompletion_AppPath), "/usr/bin/true"}});
    run.settle();
    // Both disk task values must be seen in force before the reset; otherwise the checks for
    // "(none)" and a disabled launcher at the end could pass on the state from before the change.
    QTRY_VERIFY(run.antivirusUid() != QStringLiteral("(none)"));
    const auto launcher = run.host->dmCore()->m_miscDiskTasksModule->m_externalAppLauncher;
    QTRY_VERIFY(launcher->isEnabled());
    QCOMPARE(run.engine().m_autoStartManager->settings().maxDownloads, 9);
    const int torrentOptions = int(run.torrentOptions().size());
    run.settings()->resetToDefaults();
    run.settle();
    NetworkUsageSettings atChief;
    run.host->runInNetworkThread([&] { atChief = run.host->networkCore()->m_nac->networkUsageSettings(); });
    QCOMPARE(atChief.maxConnections, run.settings()->value(key(S::MaxConnections)).toInt());
    // Guards the comparison above: were the default 9 as well, it would hold even if the reset did
    // nothing.
    QVERIFY(atChief.maxConnections != 9);
    // The whole reset sends one round of eight, although this test changed no torrent key.
    QCOMPARE(int(run.torrentOptions().size()), torrentOptions + 8);
    QVERIFY(!run.engine().m_miscDefaultsForNewDownloads->isSchedulerEnabled());
    QCOMPARE(run.engine().m_osAutoSleepPrevent->isEnabled(),
             run.settings()->defaultValue(key(S::PreventOsAutoSleepIfDownloadsRunning)).toInt() != 0);
    QCOMPARE(run.engine().m_autoStartManager->settings().maxDownloads,
             DmCoreSettingsValues::intValue(*run.settings(), S::MaxDownloads));
    QVERIFY(run.engine().m_autoStartManager->settings().maxDownloads != 9);
    QTRY_COMPARE(run.antivirusUid(), QStringLiteral("(none)"));
    QTRY_VERIFY(!launcher->isEnabled());
    QVERIFY(run.host->stopEngine());
}

// Gives the tests a QCoreApplication, whose event loop the queued calls need, without requiring a
// display.
QTEST_GUILESS_MAIN(TstDmCoreSettingsApply)
#include "tst_dmcoresettingsapply.moc"
