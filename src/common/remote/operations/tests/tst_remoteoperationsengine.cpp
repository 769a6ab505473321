// The remote downloads manager as a user interface in another process uses
// it: a started engine with its UI backend served by the registry on a real
// local socket, and the remote manager on the other end keeping the same
// contract as the local one.
#include <QTest>
#include <QtTest>

#include "appremotebackendlxipcprocessorsmanager.h"
#include "appremotebackendpartssourcesofengine.h"
#include "appremotebackendservercoremodule.h"
#include "appremotebackendservermodule.h"
#include "downloads/downloadsmanagercontracts.h"
#include "lxipcuidownloadbuildandaddclient.h"
#include "newdownloads/abstractuinewdownloadsrequest.h"
#include "newdownloads/abstractuinewdownloadsrequests.h"
#include "newdownloads/newdownloadscontracts.h"
#include "remoteuidownloadbuildandadd.h"
#include "engine/dmcoredownloadsmodule.h"
#include "engine/dmcoremodule.h"
#include "inet/qt/download/abstractdownloadpersistentinfo.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "lxipcuidownloadsmanagerclient.h"
#include "qt/misc/qttoggleswitchsimpleobject.h"
#include "qtabstractsocketlxipc.h"
#include "qtlocalserver.h"
#include "qtlocalsocket.h"
#include "qtlxipccompositepart.h"
#include "qtlxipchandshakepart.h"
#include "remoteuidownloadsmanager.h"
#include "uienginehostcontractengine.h"
#include "uimodulesenginerig.h"

namespace {
// A started engine with its UI backend served on a real local socket, and a
// user interface's end with the two remote operation objects.
struct RemoteEngineRig
{
    // Builds the engine's end first, then the user interface's end, and connects last. If the
    // engine didn't start, it returns with all the pointers below still null, which connected()
    // and the destructor have to allow for.
    explicit RemoteEngineRig(const QString& name) : engine({"downloadslocal"})
    {
        if (!engine.started)
            return;
        core = QSharedPointer<AppRemoteBackendServerCoreModule>::create(remotePartsSourcesOf(
            engine.host->coreHelper().data(), engine.host->dmCore().data(), engine.backend.data(),
            engine.host->networkCore().data(), engine.host->downloadsModules()));
        core->initialize(true);
        // The name given here is the one the client's socket connects to further down. Each test
        // uses a name of its own.
        server = QSharedPointer<AppRemoteBackendServerModule>::create(
            core, 0, false, false, QSharedPointer<QtLocalServer>::create(), QtSocketAddress(name), true, false,
            nullptr);
        server->initialize(true);
        // One switch is shared by the composite part and the handshake part, so it has to be made
        // before both, and both must get this same object.
        handshake = QSharedPointer<QtToggleSwitchSimpleObject>::create();
        root = QSharedPointer<QtLxIpcCompositePart>::create(nullptr, handshake);
        root->addPart(QtLxIpcHandshakePart::name(),
                      QSharedPointer<QtLxIpcHandshakePart>::create(handshake, 3, 1, 15000), false, false);
        manager = QSharedPointer<LxIpcUiDownloadsManagerClient>::create(
            QThread::currentThread(), false, QSharedPointer<AbstractDownloadsInfosKeeper>::create());
        // Parts are found by name, so these names have to be the ones the engine's end uses.
        root->addPart("uiDownloadsManager", manager, false, true);
        buildAndAdd = QSharedPointer<LxIpcUiDownloadBuildAndAddClient>::create(nullptr, QThread::currentThread());
        root->addPart("uiDownloadBuildAndAdd", buildAndAdd, false, true);
        socket = QSharedPointer<QtLocalSocket>::create();
        ipc = QSharedPointer<QtAbstractSocketLxIpc>::create(socket, root, 0, false);
        // Connecting comes after the parts are added and the socket has its reader, so no message
        // can arrive before there is a part to take it.
        socket->connectToServer(QtSocketAddress(name), QIODevice::ReadWrite);
    }
    // Takes things down in the reverse order: the client's end, then the server, then the core the
    // server works on.
    ~RemoteEngineRig()
    {
        if (socket)
            socket->abort();
        ipc.reset();
        if (server && !server->initFailed(true)) {
            server->initialize(false);
            // The server's shutdown goes on in the event loop after initialize(false) returns, so
            // this waits for its end before the core is shut down.
            QTRY_VERIFY(!server->isInitializeRunning());
        }
        if (core)
            core->initialize(false);
    }
    // Has to be called, and be true, before a test uses the remote objects. The order of the
    // conditions matters: server is null when the engine didn't start, so it is looked at only
    // after that check. The wait runs the event loop for up to ten seconds.
    bool connected() const
    {
        // The parts hear of the open gate a moment after it opened.
        return engine.started && !server->initFailed(true) &&
               QTest::qWaitFor([this] { return manager->isConnected() && buildAndAdd->isConnected(); }, 10000);
    }

    // Declared first so that it is built first and destroyed last; the objects below use parts of
    // the engine's host.
    UiModulesEngineRig engine;
    QSharedPointer<AppRemoteBackendServerCoreModule> core;
    QSharedPointer<AppRemoteBackendServerModule> server;
    QSharedPointer<QtToggleSwitchSimpleObject> handshake;
    QSharedPointer<QtLxIpcCompositePart> root;
    QSharedPointer<LxIpcUiDownloadsManagerClient> manager;
    QSharedPointer<LxIpcUiDownloadBuildAndAddClient> buildAndAdd;
    QSharedPointer<QtLocalSocket> socket;
    QSharedPointer<QtAbstractSocketLxIpc> ipc;
};
} // namespace

// Every test starts an engine and a connection of its own and shares just the temporary folder, so
// a lost connection in one doesn't reach the next.
class TstRemoteOperationsEngine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // A runtime directory is expected to be open to its owner alone. Both this and the
        // variable are set before the first rig, so that the engine starts with them in place.
        QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path()));
    }

    void remoteManagerKeepsTheContract()
    {
        RemoteEngineRig rig("remote-operations-manager");
        QVERIFY(rig.connected());
        // The value starts out unknown to the remote manager and comes with the engine's handshake
        // answer, which may arrive after the part is connected. Without this wait the contract
        // could start too early.
        QTRY_VERIFY(rig.manager->manager()->supportsMoveFilesToTrash());
        UiEngineHostContractEngine engine(*rig.engine.host, rig.engine.home.dir.filePath("sources"));
        // An empty text means the contract was kept; comparing with it puts the text of a broken
        // rule into the test's output.
        QCOMPARE(checkUiDownloadsManagerContract({rig.manager->manager().data(), &engine}), QString());
    }

    void remoteBuildAndAddKeepsTheContract()
    {
        RemoteEngineRig rig("remote-operations-build");
        QVERIFY(rig.connected());
        UiEngineHostContractEngine engine(*rig.engine.host, rig.engine.home.dir.filePath("sources"));
        // The user interface's own request ids, apart from the engine's.
        AbstractUiNewDownloadsRequests requests(nullptr, QSharedPointer<std::atomic<qint64>>::create(1));
        QCOMPARE(checkUiDownloadBuildAndAddContract({rig.buildAndAdd->buildAndAdd().data(), &engine, true}, requests),
                 QString());
    }

    // Drops the connection while two requests are open and expects each to fail on the client's
    // side, since the engine can't answer any more.
    void connectionLossFailsTheOpenRequests()
    {
        RemoteEngineRig rig("remote-operations-loss");
        QVERIFY(rig.connected());
        auto& bna = *rig.buildAndAdd->buildAndAdd();
        AbstractUiNewDownloadsRequests requests(nullptr, QSharedPointer<std::atomic<qint64>>::create(1));
        // The test keeps ownership: create() gets a plain pointer, and the ids are still read
        // after the failures.
        std::unique_ptr<AbstractUiNewDownloadsRequest> one(requests.createRequest(QUrl("ftp://127.0.0.1:9/a"), {}));
        std::unique_ptr<AbstractUiNewDownloadsRequest> two(requests.createRequest(QUrl("ftp://127.0.0.1:9/b"), {}));
        QSignalSpy failed(&bna, &AbstractUiDownloadBuildAndAdd::failed_nonQml);
        bna.create(one.get());
        bna.create(two.get());
        // Nothing runs the event loop between the two create() calls and this, so no answer can be
        // handled before the connection is gone.
        rig.socket->abort();
        // One failure for each request, with the same text and code, and not one for the
        // connection as a whole.
        QTRY_COMPARE(failed.size(), 2);
        for (const auto& args : failed) {
            const auto error = args.at(1).value<AbstractError>();
            QCOMPARE(QString::fromStdString(error.description), "Service connection terminated.");
            QCOMPARE(error.code, 1);
        }
        // A failed request must leave no downloads behind under its id.
        QCOMPARE(bna.downloadCount(one->id()), 0);
        QCOMPARE(bna.downloadCount(two->id()), 0);
    }

    void mp3ConversionReachesTheEnginesFfmpeg()
    {
        // The engine takes the ffmpeg it finds on PATH; this one records its calls.
        const QString bin = m_dir.filePath("ffmpeg-bin");
        const QString calls = m_dir.filePath("ffmpeg-calls");
        QVERIFY(QDir().mkpath(bin));
        QFile script(bin + "/ffmpeg");
        QVERIFY(script.open(QIODevice::WriteOnly));
        // Asked for its version, the script names libmp3lame and exits before logging. In any
        // other call it appends its arguments as one line to the calls file and writes to its last
        // argument as the output file: with five arguments the eval line becomes out=${5}.
        script.write("#!/bin/sh\n"
                     "if [ \"$1\" = -version ]; then echo 'ffmpeg version 5.1.4 --enable-libmp3lame'; exit 0; fi\n"
                     "echo \"$*\" >> '" + QFile::encodeName(calls) + "'\n"
                     "eval \"out=\\${$#}\"\nprintf converted > \"$out\"\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray path = qgetenv("PATH");
        // The folder goes in front, so this ffmpeg is found before an installed one. The old PATH
        // is put back once the rig is built, so the engine must have looked for ffmpeg by then.
        qputenv("PATH", QFile::encodeName(bin) + ":" + path);
        RemoteEngineRig rig("remote-operations-mp3");
        qputenv("PATH", path);
        QVERIFY(rig.connected());

        // A finished download of three songs, as the user added it.
        const QString folder = m_dir.filePath("songs");
        AbstractDownloadPersistentInfo info;
        info.moduleUid = "downloadsweb";
        info.createdBy = 1;
        info.flags = AbstractDownloadPersistentInfo::FlagFinalDownload | AbstractDownloadPersistentInfo::FlagFinished;
        info.destination = {DdtFolder, folder, {}};
        for (const char* name : {"s0.wav", "s1.wav", "s2.wav"}) {
            AbstractDownloadFileInfo file;
            file.path = name;
            file.flags = AbstractDownloadFileInfo::FileCreated;
            file.details.edit().type = AudioFile;
            // Size and section agree with the six bytes of "source" written to the file below, so
            // the record describes a complete file.
            file.size = 6;
            file.sections = {{0, 6, 6}};
            info.files.append(file);
            QFile song(folder + "/" + name);
            QVERIFY(QDir().mkpath(folder) && song.open(QIODevice::WriteOnly) && song.write("source") == 6);
        }
        // Takes the id from the engine's own counter, so that no later download gets the same one.
        const qint64 id = rig.engine.host->networkCore()->m_nextDownloadId->fetch_add(1);
        // The record is added in the network thread, where the engine works with it. The lambda
        // takes id and info by reference, so both have to outlive its run.
        rig.engine.host->runInNetworkThread(
            [&] { rig.engine.host->dmCore()->m_downloadsModule->m_infosKeeper->add(id, info); });

        auto& manager = *rig.manager->manager();
        QSignalSpy finished(&manager, &AbstractUiDownloadsManager::convertTaskFinished);
        const QString out = m_dir.filePath("mp3");
        // Files are chosen by their place in info.files: 0 and 2 are s0.wav and s2.wav, and s1.wav
        // must be left alone.
        manager.convertFilesToMp3({id}, {0, 2}, out, 128, 320);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
        // The second argument lists the files that failed, so an empty list means both were
        // converted.
        QCOMPARE(finished.first().at(1).toStringList(), QStringList());
        QFile log(calls);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
        // One line for each converted file; the version query isn't among them because the script
        // leaves before logging it.
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines.join('\n').contains("libmp3lame"), qPrintable(lines.join('\n')));
        QVERIFY(lines.join('\n').contains(folder + "/s0.wav") && lines.join('\n').contains(folder + "/s2.wav"));
        QVERIFY(!lines.join('\n').contains("s1.wav"));
        QVERIFY(QFile::exists(out + "/s0.mp3") && QFile::exists(out + "/s2.mp3") && !QFile::exists(out + "/s1.mp3"));
    }

private:
    QTemporaryDir m_dir;
};

QTEST_MAIN(TstRemoteOperationsEngine)
#include "tst_remoteoperationsengine.moc"
