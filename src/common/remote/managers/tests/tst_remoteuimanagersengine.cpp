// The remote managers as a user interface in another process uses them: a
// started engine with its UI backend served by the registry on a real local
// socket, the whole client processor on the other end, and the same
// contracts the local managers keep.
#include <QStandardPaths>
#include <QTest>
#include <QtTest>

#include "appremotebackendclientlxipcprocessor.h"
#include "appremotebackendpartssourcesofengine.h"
#include "appremotebackendservercoremodule.h"
#include "appremotebackendservermodule.h"
#include "engine/dmcoredownloadsmodule.h"
#include "engine/dmcoremodule.h"
#include "files/filescontracts.h"
#include "inet/qt/download/abstractdownloadpersistentinfo.h"
#include "inet/qt/download/uniteddownloadsmergeoptionschooser.h"
#include "lxipcdownloadserrorsreportsmanagerclient.h"
#include "lxipcuidownloadfilecryptographichashclient.h"
#include "lxipcuidownloadsautoretrymanagerclient.h"
#include "lxipcuidownloadsmodulesclient.h"
#include "lxipcuidownloadsschedulerclient.h"
#include "lxipcuidownloadstagsmanagerclient.h"
#include "lxipcuiexportimportclient.h"
#include "lxipcuifilesopsclient.h"
#include "lxipcuimovedownloadsfilesmanagerclient.h"
#include "lxipcuirenamedownloadsfilesmanagerclient.h"
#include "lxipcuisoundnotificationsmanagerclient.h"
#include "lxipcuistoragesmanagerclient.h"
#include "qt/db/qtappsettingsinmemorymanager.h"
#include "qtabstractsocketlxipc.h"
#include "qtlocalserver.h"
#include "qtlocalsocket.h"
#include "remoteuidownloadfilecryptographichash.h"
#include "remoteuidownloadsautoretrymanager.h"
#include "remoteuidownloadsmodules.h"
#include "remoteuidownloadsscheduler.h"
#include "remoteuidownloadstagsmanager.h"
#include "remoteuiexportimport.h"
#include "remoteuifilesops.h"
#include "remoteuimovedownloadsfilesmanager.h"
#include "remoteuirenamedownloadsfilesmanager.h"
#include "remoteuisoundnotificationsmanager.h"
#include "remoteuistoragesmanager.h"
#include "settings/settingscontracts.h"
#include "tags/abstractuidownloadstagmanager.h"
#include "finisheddownloadscontractengine.h"
#include "uimodulesenginerig.h"

namespace {
// One user interface's end: the whole processor over a real local socket.
struct RemoteClient
{
    // The constructor starts connecting and returns at once. RemoteManagersRig::connect() does the
    // waiting, by polling the processor's isReady().
    explicit RemoteClient(const QString& name)
    {
        processor = QSharedPointer<AppRemoteBackendClientLxIpcProcessor>::create(
            QThread::currentThread(), true, false, QSharedPointer<QtAppSettingsInMemoryManager>::create(),
            QSharedPointer<UnitedDownloadsMergeOptionsChooser>::create(), nullptr, nullptr);
        socket = QSharedPointer<QtLocalSocket>::create();
        ipc = QSharedPointer<QtAbstractSocketLxIpc>::create(socket, processor, 0, false);
        // The processor is attached to the socket through ipc before connecting, so the receiving
        // side is in place when the first data comes in.
        socket->connectToServer(QtSocketAddress(name), QIODevice::ReadWrite);
    }
    // The connection is dropped first, and ipc is released while the socket and processor it was
    // built on still exist.
    ~RemoteClient()
    {
        socket->abort();
        ipc.reset();
    }
    QSharedPointer<AppRemoteBackendClientLxIpcProcessor> processor;
    QSharedPointer<QtLocalSocket> socket;
    QSharedPointer<QtAbstractSocketLxIpc> ipc;
};

// Engine, server and clients share one process, so a test can look at both ends: it drives a
// client's manager and can still read the engine's own state through engine.backend.
struct RemoteManagersRig
{
    // If the engine has not started, core, server and contracts stay null. connect() then returns
    // null, and the test stops at its check of that pointer.
    explicit RemoteManagersRig(const QString& name) : name(name)
    {
        if (!engine.started)
            return;
        // The core module is built from raw pointers into the engine, so the engine has to outlive
        // it. The order of the members below sees to that.
        core = QSharedPointer<AppRemoteBackendServerCoreModule>::create(remotePartsSourcesOf(
            engine.host->coreHelper().data(), engine.host->dmCore().data(), engine.backend.data(),
            engine.host->networkCore().data(), engine.host->downloadsModules()));
        core->initialize(true);
        // The server is handed the core module, which is why the core is created and initialized
        // first and, in the destructor, shut down last.
        server = QSharedPointer<AppRemoteBackendServerModule>::create(
            core, 0, false, false, QSharedPointer<QtLocalServer>::create(), QtSocketAddress(name), true, false,
            nullptr);
        server->initialize(true);
        contracts = std::make_unique<FinishedDownloadsContractEngine>(*engine.host, engine.home.dir.filePath("sources"));
    }
    // Teardown runs against the order of construction: clients leave while the server still
    // exists, then the server stops, then the core it was given.
    ~RemoteManagersRig()
    {
        clients.clear();
        if (server && !server->initFailed(true)) {
            server->initialize(false);
            // Stopping the server takes time and needs the event loop. QTRY_VERIFY keeps the loop
            // running until the shutdown is over, or until its default five seconds have passed.
            QTRY_VERIFY(!server->isInitializeRunning());
        }
        if (core)
            core->initialize(false);
    }
    // A new user interface, once its processor is ready.
    AppRemoteBackendClientLxIpcProcessor* connect()
    {
        // The engine test has to come first: without a started engine, server is null and must not
        // be dereferenced.
        if (!engine.started || server->initFailed(true))
            return nullptr;
        clients.push_back(std::make_unique<RemoteClient>(name));
        // The list holds pointers to clients, so its growth does not move them. A processor
        // returned earlier stays valid when a second client connects, which the tag test relies
        // on.
        auto* p = clients.back()->processor.data();
        // Waiting this way keeps the event loop running, which the server in this same process
        // needs in order to answer. After 15 seconds without readiness the result is null, while
        // the client stays in the list until the rig goes.
        return QTest::qWaitFor([p] { return p->isReady(); }, 15000) ? p : nullptr;
    }
    // Callers name the abstract interface explicitly. Deduction would pick the concrete remote
    // class, while the contract checks are written for the interface. The fixture borrows
    // contracts, so the rig must outlive it.
    template <class Interface>
    UiContractFixture<Interface> fixture(Interface* object)
    {
        return {object, contracts.get(), true};
    }

    // The socket address shared by the server and the clients. Each test picks its own name.
    QString name;
    // Members are destroyed in reverse order, so the engine, declared ahead of the objects that
    // point into it, goes after them. Keep it above core, server and contracts.
    UiModulesEngineRig engine;
    QSharedPointer<AppRemoteBackendServerCoreModule> core;
    QSharedPointer<AppRemoteBackendServerModule> server;
    std::unique_ptr<FinishedDownloadsContractEngine> contracts;
    std::vector<std::unique_ptr<RemoteClient>> clients;
};
} // namespace

class TstRemoteUiManagersEngine : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    // Qt Test runs this once before the tests, so the paths are redirected before the first rig
    // starts an engine.
    void initTestCase()
    {
        // Test mode moves the writable standard locations away from the user's real settings and
        // data.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        // A runtime directory is expected to be accessible to its owner alone (mode 0700), and Qt
        // checks this when it looks the directory up.
        QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path()));
    }

    // Each check returns a text, and an empty one means that the contract held. Comparing with
    // QString() makes QCOMPARE print the returned text on failure.
    void filesContracts()
    {
        RemoteManagersRig rig("remote-managers-files");
        auto* p = rig.connect();
        QVERIFY(p);
        const QString home = rig.engine.home.dir.path();
        QCOMPARE(checkUiMoveDownloadsFilesManagerContract(rig.fixture<AbstractUiMoveDownloadsFilesManager>(
                                                              p->moveFilesClient->manager().data()),
                                                          rig.engine.home.dir.filePath("moved here")),
                 QString());
        QCOMPARE(checkUiDownloadFileCryptographicHashContract(
                     rig.fixture<AbstractUiDownloadFileCryptographicHash>(p->filesHashClient->manager().data())),
                 QString());
        QCOMPARE(checkUiRenameDownloadsFilesManagerContract(
                     rig.fixture<AbstractUiRenameDownloadsFilesManager>(p->renameFilesClient->manager().data())),
                 QString());
        // This check and the storages one take the manager itself rather than a fixture, so they
        // get no access to the contracts engine.
        QCOMPARE(checkUiFilesOpsContract(*p->filesOpsClient->manager(), home), QString());
        const QString writable = rig.engine.home.dir.filePath("writable");
        QVERIFY(QDir().mkpath(writable));
        QCOMPARE(checkUiStoragesManagerContract(*p->storagesClient->manager(), writable), QString());
        QCOMPARE(checkUiDownloadsSchedulerContract(
                     rig.fixture<AbstractUiDownloadsScheduler>(p->schedulerClient->manager().data())),
                 QString());
    }

    void settingsContracts()
    {
        RemoteManagersRig rig("remote-managers-settings");
        auto* p = rig.connect();
        QVERIFY(p);
        // A download is added on the engine side before the checks begin, so the export contract
        // does not start from an empty list.
        rig.contracts->addDownload({});
        const QString folder = rig.engine.home.dir.filePath("exports");
        QVERIFY(QDir().mkpath(folder));
        QCOMPARE(checkUiExportImportContract(
                     rig.fixture<AbstractUiExportImport>(p->exportImportClient->manager().data()), folder),
                 QString());
        QCOMPARE(checkUiSoundNotificationsContract(
                     rig.fixture<AbstractUiSoundNotificationsManager>(p->soundsClient->manager().data())),
                 QString());
        QCOMPARE(checkUiDownloadsAutoRetryContract(
                     rig.fixture<AbstractUiDownloadsAutoRetryManager>(p->autoRetryClient->manager().data())),
                 QString());
        // The modules list reaches the client over the socket, so the contract check waits until a
        // known module is in it. On failure the message shows the client's list, then the
        // engine's, which tells a list lost on the way from one the engine lacks.
        QTRY_VERIFY2(p->downloadsModulesClient->manager()->modulesUids().contains("downloadslocal"),
                     qPrintable(p->downloadsModulesClient->manager()->modulesUids().join(",") + " / " +
                                rig.engine.backend->m_downloadsModules->modulesUids().join(",")));
        QCOMPARE(checkUiDownloadsModulesContract(
                     rig.fixture<AbstractUiDownloadsModules>(p->downloadsModulesClient->manager().data())),
                 QString());
    }

    // Two clients on one engine: the second adds a tag, and the first has to learn of it without
    // asking.
    void aTagAddedByAnotherInterfaceArrives()
    {
        RemoteManagersRig rig("remote-managers-tags");
        auto* first = rig.connect();
        auto* second = rig.connect();
        QVERIFY(first && second);
        auto& mine = *first->tagsClient->manager();
        auto& theirs = *second->tagsClient->manager();
        QSignalSpy added(&mine, &AbstractUiDownloadsTagsManager::tagAdded);
        QSignalSpy next(&theirs, &AbstractUiDownloadsTagsManager::nextTagId);
        theirs.acquireNextTagId();
        // The id is requested and comes back later as a signal, so it has to be awaited before
        // addTag() can use it.
        QTRY_COMPARE(next.size(), 1);
        const int id = next.at(0).at(0).toInt();
        theirs.addTag(id, "work", QColor("#336699"));
        // The spy sits on the first client while the second made the call, so this signal can have
        // come only by way of the engine.
        QTRY_COMPARE(added.size(), 1);
        QCOMPARE(added.at(0).at(0).toInt(), id);
        // No waiting here: by the time tagAdded is emitted, the tag must already be readable with
        // its name and colour.
        QCOMPARE(mine.tag(id)->name(), "work");
        QCOMPARE(mine.tag(id)->color(), QColor("#336699"));
        // Nothing fixes which client hears of the tag first, so the adding side's own copy is
        // waited for separately.
        QTRY_VERIFY(theirs.tag(id));
    }
};

QTEST_MAIN(TstRemoteUiManagersEngine)
#include "tst_remoteuimanagersengine.moc"
