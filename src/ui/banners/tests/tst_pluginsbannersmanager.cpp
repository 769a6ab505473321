/*
 * Tests when PluginsBannersManager emits needToShowBanner. addDownload() and finish() write
 * persistent infos into m_infos, and run() puts a live state into m_runTime; the trackers built
 * over these keepers bring the changes to the manager, and a QSignalSpy counts its requests.
 * Add-ons come from a fake plug-ins manager that ties a module name to an add-on. The date is
 * m_now, which the tests move by hand. What must outlast a manager goes through m_misc into a
 * database file in a temporary folder.
 */
#include "appmiscdata.h"
#include "core/pluginsbannersmanager.h"
#include "fakeplugins.h"
#include "inet/qt/download/manager/abstractdownloadlivestate.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "pluginsdownloadstracker.h"
#include "qt/db/multithreadedsqldatabasemanager.h"
#include "qt/db/qtappmiscdatacachedsqltable.h"
#include "testparentsumminfosource.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// When an add-on's banner is asked for, over the engine's real keepers and
// tracker, the real plug-ins downloads tracker, a real database file and an
// injected date.
class TstPluginsBannersManager : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls init() and cleanup() around every test function and every data row, so each
    // starts with no downloads, no add-ons and a new database file.
    void init();
    void cleanup();
    void fifthFinishedDownloadBringsTheBanner();
    void bannersWaitThreeCalendarDays();
    void neverAgainSurvivesAReload();
    void malformedStatesReadAsNone_data();
    void malformedStatesReadAsNone();
    void pluginInstalledWhileRunningIsCounted();

private:
    void addDownload(qint64 id, const QString& moduleUid, bool finished);
    void finish(qint64 id);
    void run(qint64 id);
    void addPlugin(const QString& uuid, const QString& module, bool announce = false);
    std::unique_ptr<PluginsBannersManager> makeManager();

    std::unique_ptr<QTemporaryDir> m_dir;
    QSharedPointer<MultiThreadedSqlDatabaseManager> m_db;
    QSharedPointer<AppMiscData> m_misc;
    QSharedPointer<AbstractDownloadsInfosKeeper> m_infos;
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> m_runTime;
    QSharedPointer<AbstractDownloadsTracker> m_tracker;
    QSharedPointer<FakePluginsManager> m_plugins;
    QSharedPointer<PluginsDownloadsTracker> m_pluginsTracker;
    // Read by the manager through the function that makeManager() passes, not copied.
    QDateTime m_now;
};

void TstPluginsBannersManager::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // The counter lives across calls of init(), so that each test gets a name of its own.
    static int n = 0;
    m_db = QSharedPointer<MultiThreadedSqlDatabaseManager>::create(m_dir->filePath(QStringLiteral("db.sqlite")),
                                                                   QStringLiteral("pluginbanners%1").arg(++n));
    QVERIFY(m_db->openDatabase());
    m_misc = QSharedPointer<AppMiscData>::create(QSharedPointer<QtAppMiscDataCachedSqlTable>::create(m_db));
    m_infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
    m_runTime = QSharedPointer<AbstractDownloadsRunTimeInfosKeeper>::create();
    m_tracker = QSharedPointer<AbstractDownloadsTracker>::create(m_infos, m_runTime,
                                                                 QSharedPointer<TestParentSummInfoSource>::create(), nullptr);
    // Work that the tracker would put off is dropped: the tests rely on what happens at once and
    // never wait in an event loop.
    m_tracker->setDelayedCallStarter([](int, QObject*, std::function<void()>) {});
    m_plugins = QSharedPointer<FakePluginsManager>::create();
    m_pluginsTracker = QSharedPointer<PluginsDownloadsTracker>::create(m_infos, m_tracker, m_plugins);
    // A Monday.
    m_now = QDateTime(QDate(2026, 12, 14), QTime(12, 0));
    // dayOfWeek() counts from 1 for Monday; the calendar test reasons from Monday to Thursday.
    QCOMPARE(m_now.date().dayOfWeek(), 1);
}

void TstPluginsBannersManager::cleanup()
{
    // Users go before what they were built on: the plug-ins tracker before the tracker and the
    // keepers, the misc data before the database, and the database before the folder that holds
    // its file.
    m_pluginsTracker.reset();
    m_plugins.reset();
    m_tracker.reset();
    m_runTime.reset();
    m_infos.reset();
    m_misc.reset();
    m_db.reset();
    m_dir.reset();
}

void TstPluginsBannersManager::addDownload(qint64 id, const QString& moduleUid, bool finished)
{
    AbstractDownloadPersistentInfo info;
    info.moduleUid = moduleUid;
    info.creationTime = QDateTime::currentDateTimeUtc();
    // Finished and unfinished downloads differ in FlagFinished alone, the flag that finish() adds
    // later.
    info.flags = AbstractDownloadPersistentInfo::FlagFinalDownload |
                 (finished ? AbstractDownloadPersistentInfo::FlagFinished : 0);
    m_infos->add(id, info);
}

void TstPluginsBannersManager::finish(qint64 id)
{
    // Starts from the stored info, so the module and the other flags stay as addDownload() set
    // them.
    AbstractDownloadPersistentInfo info = m_infos->info(id);
    info.flags |= AbstractDownloadPersistentInfo::FlagFinished;
    m_infos->update(id, info);
}

void TstPluginsBannersManager::run(qint64 id)
{
    // Touches the run-time keeper only; the persistent info still says whether the download has
    // finished. The tests start a given download once.
    AbstractDownloadLiveState live;
    live.running = true;
    live.tasks = AdtTransfer;
    m_runTime->setLiveState(id, live);
}

void TstPluginsBannersManager::addPlugin(const QString& uuid, const QString& module, bool announce)
{
    FakePluginData data;
    data.uuid = uuid;
    data.name = uuid;
    auto manager = QSharedPointer<FakePluginManager>::create(data, AppAbstractPluginManager::Loaded, true);
    manager->setModules({module});
    m_plugins->addPlugin(manager);
    // Being in the list is enough for add-ons added before the manager is made; one that arrives
    // later has to be announced.
    if (announce)
        emit m_plugins->pluginAdded(uuid);
}

std::unique_ptr<PluginsBannersManager> TstPluginsBannersManager::makeManager()
{
    // The function looks at m_now on each call, so assigning m_now moves the date for a manager
    // that already exists. It captures the fixture, which must outlive the manager.
    return std::make_unique<PluginsBannersManager>(m_tracker, m_pluginsTracker, m_misc, nullptr,
                                                   [this] { return m_now; });
}

// Four finished downloads and a fifth that starts ask nothing; once five
// have finished the next one that starts asks, and while that request is
// unanswered nothing else asks; a download of no add-on never asks.
void TstPluginsBannersManager::fifthFinishedDownloadBringsTheBanner()
{
    addPlugin(QStringLiteral("p-a"), QStringLiteral("downloadsscript_a_msp"));
    addPlugin(QStringLiteral("p-b"), QStringLiteral("downloadsscript_b_msp"));
    auto manager = makeManager();
    QSignalSpy asked(manager.get(), &PluginsBannersManager::needToShowBanner);
    // Finished so far: four for p-a, five for p-b, and five of a module that belongs to no add-on.
    for (qint64 id = 1; id <= 4; ++id)
        addDownload(id, QStringLiteral("downloadsscript_a_msp"), true);
    for (qint64 id = 11; id <= 15; ++id)
        addDownload(id, QStringLiteral("downloadsscript_b_msp"), true);
    for (qint64 id = 21; id <= 25; ++id)
        addDownload(id, QStringLiteral("downloadsweb"), true);
    // The unfinished ones to start later: 5 and 6 for p-a, 16 for p-b, and 26 for no add-on.
    addDownload(5, QStringLiteral("downloadsscript_a_msp"), false);
    addDownload(6, QStringLiteral("downloadsscript_a_msp"), false);
    addDownload(16, QStringLiteral("downloadsscript_b_msp"), false);
    addDownload(26, QStringLiteral("downloadsweb"), false);

    // 26 has five finished downloads of its module but no add-on, and 5 has only four finished
    // ones of p-a, so neither asks.
    run(26);
    run(5);
    QCOMPARE(asked.size(), 0);
    // Now p-a has 4 + 1 = 5 finished downloads, and the start of 6 brings the one request.
    finish(5);
    run(6);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.at(0).at(0).toString(), QStringLiteral("p-a"));
    QCOMPARE(manager->pendingPluginUuid(), QStringLiteral("p-a"));

    // With 11 to 15 finished, p-b would qualify by itself; the unanswered request for p-a holds it
    // back.
    run(16);
    QCOMPARE(asked.size(), 1);
}

// Closed at 23:50 on a Monday, the next banner of any add-on comes on
// Thursday from 00:00; a time set by bannerIsShown alone is not stored.
void TstPluginsBannersManager::bannersWaitThreeCalendarDays()
{
    addPlugin(QStringLiteral("p-a"), QStringLiteral("downloadsscript_a_msp"));
    addPlugin(QStringLiteral("p-b"), QStringLiteral("downloadsscript_b_msp"));
    for (qint64 id = 1; id <= 5; ++id)
        addDownload(id, QStringLiteral("downloadsscript_a_msp"), true);
    for (qint64 id = 11; id <= 15; ++id)
        addDownload(id, QStringLiteral("downloadsscript_b_msp"), true);
    // Even ids belong to p-a and odd ones to p-b, so 100 starts p-a and 101 starts p-b.
    for (qint64 id = 100; id < 110; ++id)
        addDownload(id, id % 2 ? QStringLiteral("downloadsscript_b_msp") : QStringLiteral("downloadsscript_a_msp"), false);
    auto manager = makeManager();
    QSignalSpy asked(manager.get(), &PluginsBannersManager::needToShowBanner);

    m_now = QDateTime(QDate(2026, 12, 14), QTime(23, 50));
    run(100);
    QCOMPARE(asked.size(), 1);
    manager->bannerIsShown(QStringLiteral("p-a"));
    manager->bannerIsClosed(QStringLiteral("p-a"), false);

    // Wednesday's last second: 101 is of p-b and 102 of p-a, and both stay quiet, so the wait
    // after p-a's banner holds for other add-ons too.
    m_now = QDateTime(QDate(2026, 12, 16), QTime(23, 59, 59));
    run(101);
    run(102);
    QCOMPARE(asked.size(), 1);
    // Only 48 hours and 10 minutes after the closing, yet 14 + 3 = 17: calendar dates count, not
    // full days of 24 hours.
    m_now = QDateTime(QDate(2026, 12, 17), QTime(0, 0));
    run(103);
    QCOMPARE(asked.size(), 2);
    QCOMPARE(asked.at(1).at(0).toString(), QStringLiteral("p-b"));

    // Shown but never closed: the program ends and the time goes with it.
    manager->bannerIsShown(QStringLiteral("p-b"));
    // The first manager must be gone before the second is made, so that the second knows only what
    // was stored.
    manager.reset();
    auto again = makeManager();
    QSignalSpy askedAgain(again.get(), &PluginsBannersManager::needToShowBanner);
    m_now = QDateTime(QDate(2026, 12, 17), QTime(0, 5));
    // 105 is of p-b, whose banner was shown five minutes earlier. It asks again, since that time
    // was not stored and the stored one, of the 14th, is three days old.
    run(105);
    QCOMPARE(askedAgain.size(), 1);
    QCOMPARE(askedAgain.at(0).at(0).toString(), QStringLiteral("p-b"));
}

// Never again holds across a reload of the misc data; other add-ons still ask.
void TstPluginsBannersManager::neverAgainSurvivesAReload()
{
    addPlugin(QStringLiteral("p-a"), QStringLiteral("downloadsscript_a_msp"));
    addPlugin(QStringLiteral("p-b"), QStringLiteral("downloadsscript_b_msp"));
    for (qint64 id = 1; id <= 5; ++id)
        addDownload(id, QStringLiteral("downloadsscript_a_msp"), true);
    for (qint64 id = 11; id <= 15; ++id)
        addDownload(id, QStringLiteral("downloadsscript_b_msp"), true);
    // 100 and 101 belong to p-a, 102 and 103 to p-b.
    for (qint64 id = 100; id < 104; ++id)
        addDownload(id, id < 102 ? QStringLiteral("downloadsscript_a_msp") : QStringLiteral("downloadsscript_b_msp"), false);
    {
        // This block ends the first manager before m_misc is replaced, so the next one can learn
        // of p-a's refusal only from the database.
        auto manager = makeManager();
        QSignalSpy asked(manager.get(), &PluginsBannersManager::needToShowBanner);
        run(100);
        QCOMPARE(asked.size(), 1);
        manager->bannerIsClosed(QStringLiteral("p-a"), true);
        m_now = m_now.addDays(3);
        // A later closing without the flag must not take back the refusal given before.
        manager->bannerIsClosed(QStringLiteral("p-a"), false);
    }
    // A new misc-data reader over the same file.
    m_misc = QSharedPointer<AppMiscData>::create(QSharedPointer<QtAppMiscDataCachedSqlTable>::create(m_db));
    // Thirty days are far beyond the three-day wait, so p-a's silence below can only come from the
    // refusal.
    m_now = m_now.addDays(30);
    auto manager = makeManager();
    QSignalSpy asked(manager.get(), &PluginsBannersManager::needToShowBanner);
    run(101);
    QCOMPARE(asked.size(), 0);
    // p-b has its five finished downloads and was never refused, so it still asks.
    run(102);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.at(0).at(0).toString(), QStringLiteral("p-b"));
}

void TstPluginsBannersManager::malformedStatesReadAsNone_data()
{
    // The rows go one level deeper each time: the whole value is no map, then the state of p-a is
    // none, then the members inside that state have wrong types.
    QTest::addColumn<QVariant>("stored");
    QTest::newRow("text") << QVariant(QStringLiteral("junk"));
    QTest::newRow("list") << QVariant(QVariantList{1, 2});
    QTest::newRow("state not a map") << QVariant(QVariantMap{{QStringLiteral("p-a"), 7}});
    QTest::newRow("members of wrong types")
        << QVariant(QVariantMap{{QStringLiteral("p-a"), QVariantMap{{QStringLiteral("lastTimeShown"), QStringLiteral("yesterday")},
                                                                    {QStringLiteral("neverShowAgain"), QVariantList{}}}}});
}

void TstPluginsBannersManager::malformedStatesReadAsNone()
{
    QFETCH(QVariant, stored);
    // The bad value is in place before the manager exists, so it cannot be missed whenever the
    // manager reads it.
    m_misc->setPluginsBannersState(stored);
    addPlugin(QStringLiteral("p-a"), QStringLiteral("downloadsscript_a_msp"));
    // 1 to 5 are finished and 6 is the one to start.
    for (qint64 id = 1; id <= 6; ++id)
        addDownload(id, QStringLiteral("downloadsscript_a_msp"), id <= 5);
    auto manager = makeManager();
    QSignalSpy asked(manager.get(), &PluginsBannersManager::needToShowBanner);
    run(6);
    // One request, as with nothing stored: a time or a refusal read out of the bad value could
    // have kept p-a silent.
    QCOMPARE(asked.size(), 1);
}

// An add-on installed while the program runs: the downloads of its module
// made from then on are its own, though the module was looked up before.
void TstPluginsBannersManager::pluginInstalledWhileRunningIsCounted()
{
    // Made before the add-on exists, unlike in the tests above.
    auto manager = makeManager();
    QSignalSpy asked(manager.get(), &PluginsBannersManager::needToShowBanner);
    addDownload(1, QStringLiteral("downloadsscript_late_msp"), true);
    run(1);
    // The module has no add-on yet; if this empty result were kept for good, the later downloads
    // would stay without an owner.
    QVERIFY(m_pluginsTracker->pluginOfDownloads().isEmpty());

    addPlugin(QStringLiteral("p-late"), QStringLiteral("downloadsscript_late_msp"), true);
    // 2 to 6 are finished, which makes the needed five without download 1, and 7 is left to start.
    for (qint64 id = 2; id <= 7; ++id)
        addDownload(id, QStringLiteral("downloadsscript_late_msp"), id <= 6);
    // The six are 2 to 7; download 1 was made before the add-on came and is not among them.
    QCOMPARE(m_pluginsTracker->downloadsOfPlugins().value(QStringLiteral("p-late")).size(), 6);
    run(7);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.at(0).at(0).toString(), QStringLiteral("p-late"));
}

// Runs the tests under a QCoreApplication, as nothing here needs a display.
QTEST_GUILESS_MAIN(TstPluginsBannersManager)
#include "tst_pluginsbannersmanager.moc"
