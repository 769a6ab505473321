/*
 * Checks the objects that stand between the plug-ins back end and the user interface: the table of
 * plug-ins, the list model over it, the relay for automatic updates and the installer of missing
 * components. Qt Test runs init() and cleanup() around each test, so a test gets its own thread, a
 * fake manager living there and an empty set of components. The table object moves to the
 * manager's thread and fills itself there by a queued reset, so tests hold that thread, or wait,
 * before they look. Later changes are made with inManagerThread(), which returns once the change
 * has been handled. The update relay and the components installer are driven from the test's own
 * thread, where results can be checked at once.
 */
#include "appuipluginsautoupdatemanager.h"
#include "appuipluginsdependenciesinstaller.h"
#include "appuipluginsmanager.h"
#include "apppluginsmodel.h"
#include "fakeplugins.h"
#include "threadsignalspy.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <functional>

// The user interface's plug-in objects over a plug-ins manager that lives in
// a second thread, as the real one lives in the network thread.
class TestAppUiPlugins : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void tableTextsAfterQueuedReset();
    void addChangeRemoveSignals();
    void installerReportsBecomeTexts();
    void userRequestsRunInManagerThread();
    void modelSortsAndTellsEmptiness();
    void autoUpdateProgressAndTexts();
    void modelRowFollowsItsUpdate();
    void depsInstallerCanAbortTable();
    void depsInstallerEndsWithText_data();
    void depsInstallerEndsWithText();

private:
    // Runs fn in the fake manager's thread, as its signals come from there.
    void inManagerThread(const std::function<void()>& fn);
    QSharedPointer<AppUiPluginsManager> makeUi();

    // Owned by hand from init() to cleanup(), which must stop it before deleting it.
    QThread* m_thread = nullptr;
    // Lives in m_thread from init() on. Once a table object listens to it, its signals have to be
    // emitted through inManagerThread().
    QSharedPointer<FakePluginsManager> m_fake;
    QSharedPointer<FakeDependencyManager> m_deps;
};

namespace {

FakePluginData uiPluginData(const QString& uuid, const QString& name)
{
    FakePluginData d;
    d.uuid = uuid;
    d.name = name;
    d.description = name + " grabs videos";
    d.icon = QUrl("file:///plugins/" + uuid + "/icon.png");
    return d;
}

} // namespace

void TestAppUiPlugins::init()
{
    m_thread = new QThread;
    m_thread->start();
    m_fake.reset(new FakePluginsManager);
    // An object can only be pushed to another thread from the one it lives in, so this is done
    // here, right after its creation.
    m_fake->moveToThread(m_thread);
    m_deps = QSharedPointer<FakeDependencyManager>::create();
}

// By now the test's locals are gone, and a table object among them has asked for its deletion. A
// QThread carries out pending deferred deletions as it finishes, so that object is destroyed
// before the manager is dropped.
void TestAppUiPlugins::cleanup()
{
    m_thread->quit();
    // quit() only asks the event loop to end. The manager is destroyed from the test's thread
    // next, which must not happen while its own thread still runs.
    m_thread->wait();
    m_fake.reset();
    delete m_thread;
    m_thread = nullptr;
}

void TestAppUiPlugins::inManagerThread(const std::function<void()>& fn)
{
    // The caller sleeps until fn has returned, so lambdas may capture locals by reference. Calls
    // queued earlier run first, which lets an empty fn serve as a barrier. Calling this from the
    // manager's thread itself would deadlock.
    QMetaObject::invokeMethod(m_fake.data(), fn, Qt::BlockingQueuedConnection);
}

// The deleter posts the deletion instead of deleting in place, since the last reference is dropped
// in the test's thread while the object belongs to the manager's. The pointer has to be released
// before cleanup() ends that thread's event loop.
QSharedPointer<AppUiPluginsManager> TestAppUiPlugins::makeUi()
{
    // The object moves to the manager's thread: it is deleted there.
    return QSharedPointer<AppUiPluginsManager>(new AppUiPluginsManager(m_fake, m_deps),
                                               [](AppUiPluginsManager* ui) { ui->deleteLater(); });
}

void TestAppUiPlugins::tableTextsAfterQueuedReset()
{
    // The first flag says that the component is already present, the second that it can be
    // installed automatically. Here both are missing and only deno has an installer.
    m_deps->addComponent("python", false, false);
    m_deps->addComponent("deno", false, true);
    // Both dependencies are missing, python with a minimum version and deno with none. The
    // expected error names python alone, as it comes first in the list.
    FakePluginData missing = uiPluginData("u-miss", "Needs runtimes");
    missing.dependencies = {{"python", "3.10"}, {"deno", ""}};
    m_fake->addPlugin(QSharedPointer<FakePluginManager>::create(missing, AppAbstractPluginManager::MissingComponents, true));
    m_fake->addPlugin(QSharedPointer<FakePluginManager>::create(
        uiPluginData("u-fail", "Broken"), AppAbstractPluginManager::LoadFailed, true,
        genericError(6, "appjspluginmanager,94", "unsupported API version")));
    // The next three plug-ins are all loaded and differ in the scheme of the update address and in
    // the last argument, the signature. Only https together with a signature is expected to offer
    // automatic updates.
    FakePluginData https = uiPluginData("u-ok", "Signed https");
    https.updateUrl = QUrl("https://example.org/update.json");
    m_fake->addPlugin(QSharedPointer<FakePluginManager>::create(https, AppAbstractPluginManager::Loaded, true));
    FakePluginData http = uiPluginData("u-http", "Signed http");
    http.updateUrl = QUrl("http://example.org/update.json");
    m_fake->addPlugin(QSharedPointer<FakePluginManager>::create(http, AppAbstractPluginManager::Loaded, true));
    FakePluginData unsignedData = uiPluginData("u-unsigned", "Unsigned https");
    unsignedData.updateUrl = QUrl("https://example.org/update.json");
    m_fake->addPlugin(QSharedPointer<FakePluginManager>::create(unsignedData, AppAbstractPluginManager::Loaded, false));

    // The manager's thread is held until the table has been looked at: nothing
    // is in it before that thread has run the queued reset.
    QSemaphore held;
    // Queued before makeUi(), so it is ahead of the reset that the new object posts to the same
    // thread. Events of equal priority run in the order they were posted.
    QMetaObject::invokeMethod(m_fake.data(), [&held] { held.acquire(); }, Qt::QueuedConnection);
    const auto ui = makeUi();
    QCOMPARE(ui->thread(), m_thread);
    // Connected while the thread is still held, so the one reset cannot slip past it. The test's
    // thread is not blocked during the wait below, hence a spy made for signals from another
    // thread.
    ThreadSignalSpy reset(ui.data(), &AppUiPluginsManager::wasReset);
    QVERIFY(ui->pluginsUuids().isEmpty());
    // A plug-in that is not in the table gives a blank record, not a failure. The same is checked
    // for "nobody" once the table is full.
    QVERIFY(ui->pluginInfo("u-ok").name.isEmpty());
    held.release();
    QTRY_COMPARE_WITH_TIMEOUT(reset.count(), 1, 2000);
    const QStringList uuids = ui->pluginsUuids();
    // Compared as sets, so the test does not depend on the order in which the table returns its
    // keys.
    QCOMPARE(QSet<QString>(uuids.begin(), uuids.end()), QSet<QString>({"u-miss", "u-fail", "u-ok", "u-http", "u-unsigned"}));

    const struct
    {
        const char* uuid;
        const char* state;
        const char* error;
        bool autoUpdate;
    } rows[] = {
        // Only the first missing component is named.
        {"u-miss", "Missing components", "python 3.10 or higher is required", false},
        {"u-fail", "Failed to load", "Unsupported (unsupported API version)", false},
        {"u-ok", "", "", true},
        {"u-http", "", "", false},
        {"u-unsigned", "", "", false},
    };
    for (const auto& row : rows) {
        const AppUiPluginsManager::PluginInfo info = ui->pluginInfo(row.uuid);
        QCOMPARE(info.state, QString(row.state));
        QCOMPARE(info.error, QString(row.error));
        // The uuid is the failure message, as the loop would otherwise not tell which row went
        // wrong.
        QVERIFY2(info.supportsAutoUpdate == row.autoUpdate, row.uuid);
    }
    const auto ok = ui->pluginInfo("u-ok");
    QCOMPARE(ok.name, QString("Signed https"));
    QCOMPARE(ok.description, QString("Signed https grabs videos"));
    QCOMPARE(ok.version, QString("1.0"));
    QCOMPARE(ok.icon, QUrl("file:///plugins/u-ok/icon.png"));
    QVERIFY(ui->pluginInfo("nobody").name.isEmpty());
}

void TestAppUiPlugins::addChangeRemoveSignals()
{
    FakePluginData https = uiPluginData("u-ok", "Video grabber");
    https.updateUrl = QUrl("https://example.org/update.json");
    m_fake->addPlugin(QSharedPointer<FakePluginManager>::create(https, AppAbstractPluginManager::Loaded, true));
    // Held until the spy listens, or the reset could come before it.
    QSemaphore held;
    QMetaObject::invokeMethod(m_fake.data(), [&held] { held.acquire(); }, Qt::QueuedConnection);
    const auto ui = makeUi();
    ThreadSignalSpy reset(ui.data(), &AppUiPluginsManager::wasReset);
    held.release();
    QTRY_COMPARE_WITH_TIMEOUT(reset.count(), 1, 2000);
    // Plain spies are enough from here on: they record in the emitting thread, and the test's
    // thread is blocked in inManagerThread() meanwhile. The counts are therefore final when that
    // call returns.
    QSignalSpy added(ui.data(), &AppUiPluginsManager::pluginAdded);
    QSignalSpy changed(ui.data(), &AppUiPluginsManager::pluginChanged);
    QSignalSpy removed(ui.data(), &AppUiPluginsManager::pluginRemoved);

    // A second report of a plug-in already listed changes nothing.
    inManagerThread([&] { emit m_fake->pluginAdded("u-ok"); });
    QCOMPARE(added.count(), 0);

    // Being removed: the manager is gone, the texts stay, the state says so.
    inManagerThread([&] {
        m_fake->dropManager("u-ok");
        m_fake->setInstallState("u-ok", AppAbstractPluginsManager::Uninstalling);
        emit m_fake->pluginInstallStateChanged("u-ok");
    });
    QCOMPARE(changed.count(), 1);
    auto info = ui->pluginInfo("u-ok");
    QCOMPARE(info.state, QString("Uninstalling..."));
    QCOMPARE(info.name, QString("Video grabber"));
    QCOMPARE(info.icon, QUrl("file:///plugins/u-ok/icon.png"));
    // The manager that knew the address and the signature has been dropped, so this answer, like
    // the name and the icon, has to come from what the table kept.
    QVERIFY(info.supportsAutoUpdate);

    // Three reports reach the table in a row. The first removal deletes the entry, while the
    // second removal and the late state change find none and must stay silent, so removed is 1 and
    // changed stays 1.
    inManagerThread([&] {
        m_fake->setInstallState("u-ok", AppAbstractPluginsManager::NotInstalled);
        emit m_fake->pluginRemoved("u-ok");
        emit m_fake->pluginRemoved("u-ok");
        emit m_fake->pluginStateChanged("u-ok");
    });
    QCOMPARE(removed.count(), 1);
    QCOMPARE(changed.count(), 1);
    QVERIFY(ui->pluginsUuids().isEmpty());

    // A new plug-in while it is being installed, then loaded.
    inManagerThread([&] {
        // No manager is added yet, so the entry rests on the install state alone. The name can
        // only arrive with the manager below.
        m_fake->setInstallState("u-new", AppAbstractPluginsManager::Installing);
        emit m_fake->pluginAdded("u-new");
    });
    QCOMPARE(added.count(), 1);
    QCOMPARE(ui->pluginInfo("u-new").state, QString("Installing..."));
    inManagerThread([&] {
        m_fake->addPlugin(QSharedPointer<FakePluginManager>::create(uiPluginData("u-new", "New one"),
                                                                    AppAbstractPluginManager::Loaded, false));
        emit m_fake->pluginStateChanged("u-new");
    });
    // One change came from the uninstalling state above and one from the loading here.
    QCOMPARE(changed.count(), 2);
    QCOMPARE(ui->pluginInfo("u-new").name, QString("New one"));
    // A plug-in that has loaded without an error shows no state text.
    QCOMPARE(ui->pluginInfo("u-new").state, QString());
}

// Five reports are sent in one go and sorted by outcome: one asks for permissions, two become
// errors, one lists missing components and one yields nothing.
void TestAppUiPlugins::installerReportsBecomeTexts()
{
    m_deps->addComponent("python", false, false);
    m_deps->addComponent("deno", false, true);
    FakePluginData package = uiPluginData("u-pkg", "Needs runtimes");
    package.dependencies = {{"python", ""}, {"deno", "2.0"}};
    m_fake->addPackage("/downloads/needs.vlx", package);
    const auto ui = makeUi();
    QSignalSpy dangerous(ui.data(), &AppUiPluginsManager::installerDangerousPermissions);
    QSignalSpy missing(ui.data(), &AppUiPluginsManager::installerMissingComponents);
    QSignalSpy errors(ui.data(), &AppUiPluginsManager::installerError);

    inManagerThread([&] {
        // An error that carries permissions comes out as installerDangerousPermissions and not as
        // installerError as well. That is why the first entry in errors is the cancellation that
        // follows.
        emit m_fake->installerError(true, "/downloads/p.vlx", "", "", genericError(7, "x,1"),
                                    {"launchPython", "launchDeno"});
        // A cancellation shows no text; a failed removal names the plug-in's folder.
        emit m_fake->installerError(true, "/downloads/p.vlx", "", "", genericErrorFromSource("x,2"), {});
        emit m_fake->installerError(false, "/downloads/p.vlx", "/plugins/u-1", "u-1", genericError(5, "x,3"), {});
        emit m_fake->installerMissingComponents("/downloads/needs.vlx");
        // A package whose info cannot be read says nothing.
        emit m_fake->installerMissingComponents("/downloads/gone.vlx");
    });
    // The packages are read again in the background: both answers were queued before this.
    inManagerThread([] {});
    QCOMPARE(dangerous.count(), 1);
    QCOMPARE(dangerous.at(0).at(0).toString(), QString("/downloads/p.vlx"));
    QCOMPARE(dangerous.at(0).at(1).toStringList(),
             QStringList({"Launch Python code", "Launch Deno (JavaScript runtime)"}));
    QCOMPARE(errors.count(), 2);
    // The flag tells an installation from a removal. The path after it depends on that: the
    // package for the cancelled installation, the plug-in's folder for the failed removal.
    QCOMPARE(errors.at(0).at(0).toBool(), true);
    QCOMPARE(errors.at(0).at(1).toString(), QString("/downloads/p.vlx"));
    QCOMPARE(errors.at(0).at(3).toString(), QString());
    QCOMPARE(errors.at(1).at(1).toString(), QString("/plugins/u-1"));
    QCOMPARE(errors.at(1).at(2).toString(), QString("u-1"));
    QCOMPARE(errors.at(1).at(3).toString(), QString("Already exists"));
    QCOMPARE(missing.count(), 1);
    QCOMPARE(missing.at(0).at(0).toString(), QString("Needs runtimes"));
    // The minimum version is only worded when there is one: an empty version gives "python", while
    // "2.0" gives "deno 2.0 or higher".
    QCOMPARE(missing.at(0).at(2).toStringList(), QStringList({"python", "deno 2.0 or higher"}));
    QCOMPARE(missing.at(0).at(3).toStringList(), QStringList({"python runtime", "deno runtime"}));
    QCOMPARE(missing.at(0).at(4).toStringList(),
             QStringList({"https://example.org/python", "https://example.org/deno"}));
    // Python has no installer here.
    QCOMPARE(missing.at(0).at(5).toBool(), false);
}

// Four requests lead to three calls, because declining the permissions calls nothing. The two
// install calls differ in their first flag, which is 1 for the plain request and 0 once the
// permissions have been accepted.
void TestAppUiPlugins::userRequestsRunInManagerThread()
{
    const auto ui = makeUi();
    ui->installPlugin("/downloads/a.vlx");
    ui->acceptDangerousPermissions("/downloads/a.vlx", false);
    ui->acceptDangerousPermissions("/downloads/a.vlx", true);
    ui->uninstallPlugin("u-1");
    inManagerThread([] {}); // the queued calls ran before this one
    QCOMPARE(m_fake->calls(),
             QStringList({"install /downloads/a.vlx 1 0", "install /downloads/a.vlx 0 0", "uninstall u-1"}));
    QVERIFY(m_fake->callsInOwnThread());
}

void TestAppUiPlugins::modelSortsAndTellsEmptiness()
{
    // Held until the spy listens, or the reset could come before it.
    QSemaphore held;
    QMetaObject::invokeMethod(m_fake.data(), [&held] { held.acquire(); }, Qt::QueuedConnection);
    const auto ui = makeUi();
    ThreadSignalSpy reset(ui.data(), &AppUiPluginsManager::wasReset);
    held.release();
    QTRY_COMPARE_WITH_TIMEOUT(reset.count(), 1, 2000);
    // The model also works without an update manager, in which case a row's progress reads -1, as
    // checked below.
    AppPluginsModel model(ui, nullptr);
    QVERIFY(model.empty());
    QSignalSpy empty(&model, &AppPluginsModel::emptyChanged);
    QSignalSpy autoUpdate(&model, &AppPluginsModel::atLeast1PluginSupportsAutoUpdateChanged);

    // Adds one plug-in and waits for its row. The table is up to date when inManagerThread()
    // returns, but the model hears of it through the event loop of the test's thread, which
    // QTRY_COMPARE keeps running.
    const auto addOne = [&](const QString& uuid, const QString& name, bool https) {
        FakePluginData data = uiPluginData(uuid, name);
        if (https)
            data.updateUrl = QUrl("https://example.org/u.json");
        inManagerThread([&] {
            m_fake->addPlugin(QSharedPointer<FakePluginManager>::create(data, AppAbstractPluginManager::Loaded, true));
            emit m_fake->pluginAdded(uuid);
        });
        // The model hears the main-thread relay, queued.
        QTRY_COMPARE(model.rowCount(), int(ui->pluginsUuids().size()));
    };
    addOne("u-b", "b", false);
    QCOMPARE(empty.count(), 1);
    addOne("u-a", "a", true);
    // This uuid differs from the one before only in case, and the two must remain separate
    // plug-ins with a row each.
    addOne("u-A", "A", false);
    QCOMPARE(empty.count(), 1);
    QCOMPARE(autoUpdate.count(), 1);
    QVERIFY(model.atLeast1PluginSupportsAutoUpdate());
    QStringList names;
    for (int i = 0; i < model.rowCount(); ++i)
        names << model.data(model.index(i), AppPluginsModel::NameRole).toString();
    // Added as b, a, A, so the rows cannot simply be in order of arrival.
    QCOMPARE(names, QStringList({"A", "a", "b"}));
    const QHash<int, QByteArray> roles = model.roleNames();
    // The role numbers are pinned as well as the names: uuid is the first after Qt::UserRole and
    // updateProgress the eleventh.
    QCOMPARE(roles.value(Qt::UserRole + 1), QByteArray("uuid"));
    QCOMPARE(roles.value(Qt::UserRole + 11), QByteArray("updateProgress"));
    QCOMPARE(model.data(model.index(0), AppPluginsModel::UpdateProgressRole).toInt(), -1);
    // With three rows, row 3 is one past the end and must give an invalid value.
    QVERIFY(!model.data(model.index(3), AppPluginsModel::NameRole).isValid());

    // "u-a" goes first and is the only one with an https address, which causes the second
    // autoUpdate signal. The second empty signal comes when "u-A", the last row, has gone.
    for (const char* uuid : {"u-a", "u-b", "u-A"}) {
        inManagerThread([&] {
            m_fake->setInstallState(uuid, AppAbstractPluginsManager::NotInstalled);
            emit m_fake->pluginRemoved(uuid);
        });
        QTRY_COMPARE(model.rowCount(), int(ui->pluginsUuids().size()));
    }
    QVERIFY(model.empty());
    QCOMPARE(empty.count(), 2);
    QCOMPARE(autoUpdate.count(), 2);
}

void TestAppUiPlugins::autoUpdateProgressAndTexts()
{
    // This fake stays in the test's thread, so its signals reach the relay directly and each
    // effect can be checked on the next line.
    const auto fake = QSharedPointer<FakeAutoUpdateManager>::create();
    AppUiPluginsAutoUpdateManager updates(fake);
    QSignalSpy progress(&updates, &AppUiPluginsAutoUpdateManager::updatingPluginProgress);
    QSignalSpy all(&updates, &AppUiPluginsAutoUpdateManager::updatingAllChanged);
    QSignalSpy results(&updates, &AppUiPluginsAutoUpdateManager::updatePluginResult);
    QSignalSpy allResults(&updates, &AppUiPluginsAutoUpdateManager::updateAllResult);
    QSignalSpy disabledChanged(&updates, &AppUiPluginsAutoUpdateManager::hasPluginsWithDisabledAutoUpdateChanged);
    QSignalSpy permissions(&updates, &AppUiPluginsAutoUpdateManager::newDangerousPermissionsRequired);

    // Not updating: 0; updating before any report: -1.
    QCOMPARE(updates.updateProgress("u-1"), 0);
    QVERIFY(!updates.isUpdating("u-1"));
    emit fake->updatingPlugin("u-1", true);
    QVERIFY(updates.isUpdating("u-1"));
    QCOMPARE(updates.updateProgress("u-1"), -1);
    emit fake->updatingPluginProgress("u-1", 45);
    QCOMPARE(updates.updateProgress("u-1"), 45);
    emit fake->updatingPlugin("u-1", false);
    // A late report is passed on, not kept.
    emit fake->updatingPluginProgress("u-1", 50);
    QCOMPARE(progress.count(), 2);
    QVERIFY(!updates.isUpdating("u-1"));
    QCOMPARE(updates.updateProgress("u-1"), 0);

    emit fake->updatingAll(true);
    emit fake->updatingAll(true);
    // Repeating the same value is filtered out: true, true, false makes two signals. The reports
    // on disabled updates further down are not filtered, so two equal ones give a count of 2.
    QCOMPARE(all.count(), 1);
    QVERIFY(updates.updatingAll());
    emit fake->updatingAll(false);
    QCOMPARE(all.count(), 2);

    emit fake->updatePluginResult("u-1", AbstractError(), true);
    emit fake->updatePluginResult("u-1", genericError(9, "x,1"), false);
    emit fake->updateAllResult(genericErrorFromSource("x,2"), false);
    // Success and cancellation both end in an empty text. The flag passed along with the first
    // result is relayed unchanged.
    QCOMPARE(results.at(0).at(1).toString(), QString());
    QCOMPARE(results.at(0).at(2).toBool(), true);
    QCOMPARE(results.at(1).at(1).toString(), QString("Security check failed"));
    QCOMPARE(allResults.at(0).at(0).toString(), QString());

    QVERIFY(!updates.hasPluginsWithDisabledAutoUpdate());
    // Set before the signal is emitted, because the relay's answers below have to agree with the
    // fake's list.
    fake->disabled = {"u-1"};
    emit fake->autoUpdateDisabled("u-1", true);
    emit fake->autoUpdateDisabled("u-1", true);
    QCOMPARE(disabledChanged.count(), 2);
    QVERIFY(updates.hasPluginsWithDisabledAutoUpdate());
    QVERIFY(updates.isAutoUpdateDisabled("u-1"));

    emit fake->newDangerousPermissionsRequired("u-1", {"launchDeno", "other"});
    // A permission without a known text keeps its place as an empty string, so the result is as
    // long as the list that came in.
    QCOMPARE(permissions.at(0).at(1).toStringList(), QStringList({"Launch Deno (JavaScript runtime)", ""}));

    updates.updateAll();
    updates.update("u-1");
    updates.disableAutoUpdate("u-1", false);
    updates.acceptAllNewPermissions("u-1", true);
    updates.installedAllNewDependencies("u-1", false);
    updates.resetAllPluginsToUpdateAutomatically();
    QCOMPARE(fake->calls, QStringList({"updateAll 1", "update u-1", "disable u-1 0", "accept u-1 1", "installed u-1 0",
                                       "reset"}));
}

// Follows signals from the update manager through the relay to the row of the plug-in they name,
// and checks that other rows stay as they are.
void TestAppUiPlugins::modelRowFollowsItsUpdate()
{
    // The uuid doubles as the name, so sorting by name puts u-1 in row 0 and u-2 in row 1. The
    // checks below rely on these positions.
    for (const char* uuid : {"u-1", "u-2"})
        m_fake->addPlugin(QSharedPointer<FakePluginManager>::create(uiPluginData(uuid, uuid),
                                                                    AppAbstractPluginManager::Loaded, true));
    // Held until the spy listens, or the reset could come before it.
    QSemaphore held;
    QMetaObject::invokeMethod(m_fake.data(), [&held] { held.acquire(); }, Qt::QueuedConnection);
    const auto ui = makeUi();
    ThreadSignalSpy reset(ui.data(), &AppUiPluginsManager::wasReset);
    held.release();
    QTRY_COMPARE_WITH_TIMEOUT(reset.count(), 1, 2000);
    const auto fake = QSharedPointer<FakeAutoUpdateManager>::create();
    // Filled before the relay and the model exist, so row 1 must show it from the start without
    // any signal.
    fake->disabled = {"u-2"};
    const auto updates = QSharedPointer<AppUiPluginsAutoUpdateManager>::create(fake);
    AppPluginsModel model(ui, updates);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.data(model.index(1), AppPluginsModel::AutoUpdateDisabledRole).toBool(), true);
    QSignalSpy changed(&model, &AppPluginsModel::dataChanged);

    emit fake->updatingPlugin("u-1", true);
    emit fake->updatingPluginProgress("u-1", 30);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.at(1).at(0).toModelIndex().row(), 0);
    // In Qt an empty list of roles means that any role of the row may have changed, so a view
    // reads the whole row again.
    QVERIFY(changed.at(1).at(2).value<QList<int>>().isEmpty());
    QCOMPARE(model.data(model.index(0), AppPluginsModel::UpdatingRole).toBool(), true);
    QCOMPARE(model.data(model.index(0), AppPluginsModel::UpdateProgressRole).toInt(), 30);
    // An idle row shows -1 in the model, although the relay's own updateProgress() answers 0 for a
    // plug-in that is not updating.
    QCOMPARE(model.data(model.index(1), AppPluginsModel::UpdateProgressRole).toInt(), -1);
    // A report for a plug-in without a row changes nothing.
    emit fake->updatingPlugin("nobody", true);
    QCOMPARE(changed.count(), 2);
}

void TestAppUiPlugins::depsInstallerCanAbortTable()
{
    m_deps->addComponent("python", false, true);
    m_deps->addComponent("deno", false, true);
    FakePluginData package = uiPluginData("u-pkg", "Needs both");
    package.dependencies = {{"python", ""}, {"deno", ""}};
    m_fake->addPackage("/downloads/both.vlx", package);
    AppUiPluginsDependenciesInstaller deps(m_fake, m_deps);
    QVERIFY(deps.hasInstallerForMissingDependencies("/downloads/both.vlx"));
    // A package that cannot be read counts as having no installer.
    QVERIFY(!deps.hasInstallerForMissingDependencies("/downloads/gone.vlx"));
    QSignalSpy finished(&deps, &AppUiPluginsDependenciesInstaller::finishedInstallingDeps);

    deps.installMissingDeps("/downloads/both.vlx");
    QVERIFY(deps.running());
    const auto python = m_deps->fakeInstaller("python");
    const auto deno = m_deps->fakeInstaller("deno");
    using I = AbstractDependencyInstallManager;
    // The rows are successive steps of one run and cannot be reordered. In the third, python's
    // finish starts deno within the same call, so the expected component and stage are already
    // deno's. Python can be aborted even while installing, because deno is still waiting and can
    // be dropped; deno has nothing behind it, so canAbort turns false.
    const struct
    {
        FakeDependencyInstaller* installer;
        int stage;
        int state;
        const char* component;
        const char* stageText;
        bool canAbort;
    } steps[] = {
        {python.data(), I::Downloading, I::Running, "python runtime", "Downloading...", true},
        {python.data(), I::Installing, I::Running, "python runtime", "Installing...", true},
        {python.data(), I::Installing, I::Finished, "deno runtime", "Downloading...", true},
        {deno.data(), I::Installing, I::Running, "deno runtime", "Installing...", false},
    };
    QCOMPARE(python->installCalls, 1);
    for (const auto& step : steps) {
        step.installer->moveTo(step.stage, step.state);
        QCOMPARE(deps.componentName(), QString(step.component));
        QCOMPARE(deps.stage(), QString(step.stageText));
        QVERIFY2(deps.canAbort() == step.canAbort, step.stageText);
    }
    // No percentage has been reported yet for the component in progress.
    QCOMPARE(deps.progress(), -1);
    deps.abort(); // the last component installing: nothing to abort
    QVERIFY(!deps.aborting());
    // A second request while one runs is refused and leaves the first alone.
    deps.installMissingDeps("/downloads/both.vlx");
    // The refusal is itself reported through finishedInstallingDeps, so a listener can get this
    // signal while the first run is still going. The 40 percent below shows that run still being
    // followed.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(1).toString(), QString("Unexpected error"));
    emit deno->progress(40);
    QCOMPARE(deps.progress(), 40);
    deno->moveTo(I::Installing, I::Finished);
    QCOMPARE(finished.count(), 2);
    QCOMPARE(finished.at(1).at(0).toString(), QString("/downloads/both.vlx"));
    QCOMPARE(finished.at(1).at(1).toString(), QString());
    QVERIFY(!deps.running());
    QCOMPARE(deps.progress(), -1);
    QCOMPARE(deps.error(), QString());
}

// Qt Test calls this first and runs the test once for each row. The first column picks the branch
// to play, the second is the text the run must end with. The rows "none" and "present" have no
// branch, as they are over when installMissingDeps() returns.
void TestAppUiPlugins::depsInstallerEndsWithText_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("text");
    QTest::newRow("abort drops the queued second") << "drop" << "Cancelled";
    QTest::newRow("abort while downloading") << "download" << "Cancelled";
    QTest::newRow("installer fails") << "fail" << "Security check failed";
    QTest::newRow("no installer for a component") << "none" << "Unsupported (python cannot be installed automatically)";
    QTest::newRow("nothing missing") << "present" << "";
}

void TestAppUiPlugins::depsInstallerEndsWithText()
{
    QFETCH(QString, how);
    QFETCH(QString, text);
    // "present" marks both components as already there, and "none" takes only python's installer
    // away.
    m_deps->addComponent("python", how == "present", how != "none");
    m_deps->addComponent("deno", how == "present", true);
    FakePluginData package = uiPluginData("u-pkg", "Needs both");
    package.dependencies = {{"python", ""}, {"deno", ""}};
    m_fake->addPackage("/downloads/both.vlx", package);
    AppUiPluginsDependenciesInstaller deps(m_fake, m_deps);
    QSignalSpy finished(&deps, &AppUiPluginsDependenciesInstaller::finishedInstallingDeps);
    QSignalSpy running(&deps, &AppUiPluginsDependenciesInstaller::runningChanged);
    deps.installMissingDeps("/downloads/both.vlx");

    using I = AbstractDependencyInstallManager;
    const auto python = m_deps->fakeInstaller("python");
    if (how == "drop") {
        python->moveTo(I::Installing, I::Running);
        QVERIFY(deps.canAbort());
        // Python cannot be stopped at this stage, so the abort only keeps deno from starting. The
        // run stays in the aborting state and ends when python finishes, as cancelled although
        // python itself succeeded.
        deps.abort();
        QVERIFY(deps.aborting());
        QCOMPARE(python->abortCalls, 0); // already installing: left to finish
        python->moveTo(I::Installing, I::Finished);
        QCOMPARE(m_deps->fakeInstaller("deno")->installCalls, 0);
    } else if (how == "download") {
        deps.abort();
        // Before the installing stage the abort is handed on to the component's installer.
        QCOMPARE(python->abortCalls, 1);
    } else if (how == "fail") {
        python->moveTo(I::Downloading, I::Failed, genericError(9, "x,9"));
        // A failure ends the whole run, and the next component is not started.
        QCOMPARE(m_deps->fakeInstaller("deno")->installCalls, 0);
    }
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toString(), QString("/downloads/both.vlx"));
    QCOMPARE(finished.at(0).at(1).toString(), text);
    QCOMPARE(deps.error(), text);
    QVERIFY(!deps.running());
    QVERIFY(!deps.aborting());
    // Running goes on and off once, also when a component has no installer. With nothing missing
    // it does not change at all, yet finishedInstallingDeps is still sent once with an empty text.
    QCOMPARE(running.count(), how == "present" ? 0 : 2);
}

// Runs the tests with a QCoreApplication, which provides the event loop for queued signals without
// needing a display.
QTEST_GUILESS_MAIN(TestAppUiPlugins)
#include "tst_appuiplugins.moc"
