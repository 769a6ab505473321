/*
 * Checks that PluginsDownloadsTracker matches downloads to plug-ins by module uid. The tests feed
 * downloads into the info keeper and module lists into fake plug-ins, then read back the tracker's
 * two relations, from download to plug-in and from plug-in to downloads. A spy on
 * belongsToPluginChanged runs alongside; its count is a running total within a test, so inserting
 * or reordering steps shifts the later expected numbers.
 */
#include "fakeplugins.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "pluginsdownloadstracker.h"
#include "testparentsumminfosource.h"

#include <QSignalSpy>
#include <QTest>

// The downloads of each plug-in over the engine's real keepers and tracker.
class TestPluginsDownloadsTracker : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void downloadsFollowTheirModules();
    void pluginLoadedLaterGetsItsDownloads();
    void downloadsBeforeTheTrackerAreClassified();

private:
    void addDownload(qint64 id, const QString& moduleUid);
    void setModule(qint64 id, const QString& moduleUid);
    QSharedPointer<FakePluginManager> addPlugin(const QString& uuid, const QStringList& modules);

    QSharedPointer<AbstractDownloadsInfosKeeper> m_infos;
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> m_runTime;
    QSharedPointer<TestParentSummInfoSource> m_summ;
    QSharedPointer<AbstractDownloadsTracker> m_tracker;
    QSharedPointer<FakePluginsManager> m_plugins;
};

// Qt Test calls this before each test function, so the tests start with empty keepers and may
// reuse the same download ids.
void TestPluginsDownloadsTracker::init()
{
    m_infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
    m_runTime = QSharedPointer<AbstractDownloadsRunTimeInfosKeeper>::create();
    m_summ = QSharedPointer<TestParentSummInfoSource>::create();
    m_tracker = QSharedPointer<AbstractDownloadsTracker>::create(m_infos, m_runTime, m_summ, nullptr);
    // The starter drops the callback it is given, so work the tracker wants delayed does not run
    // during these tests.
    m_tracker->setDelayedCallStarter([](int, QObject*, std::function<void()>) {});
    m_plugins = QSharedPointer<FakePluginsManager>::create();
}

void TestPluginsDownloadsTracker::addDownload(qint64 id, const QString& moduleUid)
{
    AbstractDownloadPersistentInfo info;
    info.moduleUid = moduleUid;
    info.creationTime = QDateTime::currentDateTimeUtc();
    m_infos->add(id, info);
}

void TestPluginsDownloadsTracker::setModule(qint64 id, const QString& moduleUid)
{
    // Starts from the stored info so that the update differs in the module uid alone.
    AbstractDownloadPersistentInfo info = m_infos->info(id);
    info.moduleUid = moduleUid;
    m_infos->update(id, info);
}

// The uuid doubles as the name. The manager is returned so that a test can change its modules
// after it was added.
QSharedPointer<FakePluginManager> TestPluginsDownloadsTracker::addPlugin(const QString& uuid,
                                                                         const QStringList& modules)
{
    FakePluginData data;
    data.uuid = uuid;
    data.name = uuid;
    auto manager = QSharedPointer<FakePluginManager>::create(data, AppAbstractPluginManager::Loaded, true);
    manager->setModules(modules);
    m_plugins->addPlugin(manager);
    return manager;
}

void TestPluginsDownloadsTracker::downloadsFollowTheirModules()
{
    addPlugin("p-a", {"downloadsscript_a_msp", "downloadsscript_a_msp_batch"});
    addPlugin("p-b", {"downloadsscript_b_msp"});
    // Created after both plug-ins, so their modules can be found without a pluginAdded signal.
    PluginsDownloadsTracker tracker(m_infos, m_tracker, m_plugins);
    QSignalSpy changed(&tracker, &PluginsDownloadsTracker::belongsToPluginChanged);

    addDownload(1, "downloadsweb");
    // A module that no plug-in lists gives neither a signal nor an entry in the relation.
    QCOMPARE(changed.count(), 0);
    QVERIFY(tracker.pluginOfDownloads().isEmpty());

    addDownload(2, "downloadsscript_a_msp");
    addDownload(3, "downloadsscript_a_msp_batch");
    // One signal for each added download, and the first carries only id 2.
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.at(0).at(0).value<QList<qint64>>(), QList<qint64>({2}));
    QCOMPARE(tracker.downloadsOfPlugins().value("p-a"), QSet<qint64>({2, 3}));
    QCOMPARE(tracker.pluginOfDownloads().value(3), QString("p-a"));

    // A change of another field is no change of plug-in.
    AbstractDownloadPersistentInfo info = m_infos->info(2);
    info.title = "renamed";
    m_infos->update(2, info);
    QCOMPARE(changed.count(), 2);

    setModule(2, "downloadsscript_b_msp");
    // Moving from one plug-in to another is a single change: the count goes from 2 to 3, not to 4,
    // although both sets are altered.
    QCOMPARE(changed.count(), 3);
    QCOMPARE(tracker.downloadsOfPlugins().value("p-a"), QSet<qint64>({3}));
    QCOMPARE(tracker.downloadsOfPlugins().value("p-b"), QSet<qint64>({2}));

    setModule(3, "downloadsweb");
    // Losing the plug-in is a change too. The download's entry is dropped rather than kept with an
    // empty uuid.
    QCOMPARE(changed.count(), 4);
    QVERIFY(!tracker.pluginOfDownloads().contains(3));

    // Deleted downloads leave both relations quietly.
    m_infos->remove(QList<qint64>{1, 2});
    // Still the 4 from the step above. Download 3 had already lost its plug-in, so removing 1 and
    // 2 leaves nothing behind.
    QCOMPARE(changed.count(), 4);
    QVERIFY(tracker.pluginOfDownloads().isEmpty());
    QVERIFY(tracker.downloadsOfPlugins().value("p-b").isEmpty());
}

void TestPluginsDownloadsTracker::pluginLoadedLaterGetsItsDownloads()
{
    PluginsDownloadsTracker tracker(m_infos, m_tracker, m_plugins);
    QSignalSpy changed(&tracker, &PluginsDownloadsTracker::belongsToPluginChanged);
    // Looked up while no plug-in has the module: nobody's, for now.
    addDownload(1, "downloadsscript_late_msp");
    QCOMPARE(changed.count(), 0);

    addPlugin("p-late", {"downloadsscript_late_msp"});
    // The signal tells the tracker that its earlier failed lookup of this module is out of date.
    emit m_plugins->pluginAdded("p-late");
    addDownload(2, "downloadsscript_late_msp");
    QCOMPARE(changed.count(), 1);
    // Only download 2 is expected: download 1, looked up before the plug-in came, is not assigned
    // afterwards.
    QCOMPARE(tracker.downloadsOfPlugins().value("p-late"), QSet<qint64>({2}));

    // The same for a plug-in whose modules come with its loading.
    const auto loading = addPlugin("p-slow", {});
    addDownload(3, "downloadsscript_slow_msp");
    // The modules appear after download 3 was looked up, so the state change has to make the
    // tracker look again for download 4.
    loading->setModules({"downloadsscript_slow_msp"});
    emit m_plugins->pluginStateChanged("p-slow");
    addDownload(4, "downloadsscript_slow_msp");
    QCOMPARE(tracker.pluginOfDownloads().value(4), QString("p-slow"));
}

void TestPluginsDownloadsTracker::downloadsBeforeTheTrackerAreClassified()
{
    addPlugin("p-a", {"downloadsscript_a_msp"});
    addDownload(1, "downloadsscript_a_msp");
    addDownload(2, "downloadsweb");
    PluginsDownloadsTracker tracker(m_infos, m_tracker, m_plugins);
    QSignalSpy changed(&tracker, &PluginsDownloadsTracker::belongsToPluginChanged);
    QVERIFY(tracker.pluginOfDownloads().isEmpty()); // queued to the tracker's thread
    // Runs the event loop until the queued classification has been done, or fails on timeout.
    QTRY_COMPARE(tracker.pluginOfDownloads().value(1), QString("p-a"));
    QCOMPARE(tracker.pluginOfDownloads().size(), 1);
    // The first classification is silent. The spy was attached before the event loop ran, so it
    // would have seen a signal.
    QCOMPARE(changed.count(), 0);
}

// The tests need an event loop for the queued call but no GUI, so a core application is enough.
QTEST_GUILESS_MAIN(TestPluginsDownloadsTracker)
#include "tst_pluginsdownloadstracker.moc"
