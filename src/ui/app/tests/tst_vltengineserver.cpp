// A running vlt that serves its engine over local sockets: another program's
// client module handshakes, mirrors the downloads as they change, and a
// shutdown request through the connection ends vlt in order.
#include "appremotebackendclientlxipcprocessor.h"
#include "appremotebackendclientmodule.h"
#include "appremotebackendservermodule.h"
#include "applaunchmode.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/uniteddownloadsmergeoptionschooser.h"
#include "qtlocalsocket.h"
#include "testslowdown.h"
#include "vltprocessfixture.h"

namespace {

QStringList addedModules(const QStringList& lines)
{
    const QString prefix = QStringLiteral("[AppModule]: added module ");
    QStringList added;
    for (const QString& line : lines)
        if (line.startsWith(prefix))
            added.append(line.mid(prefix.size()));
    return added;
}

// The peer's answer to the engine's duplicate question: do not add it.
class DecliningChooser : public AbstractDownloadsMergeOptionsChooser
{
public:
    QList<QPair<qint64, qint64>> asked;

    void choose(qint64 newId, qint64 existingId, AbstractDownloadMergeTaskOptions chosen,
                AbstractDownloadMergeTaskOptions) override
    {
        asked.append({newId, existingId});
        emit choosen(newId, existingId, true, chosen);
    }
    void abortChoose(qint64, qint64) override {}
};

QSharedPointer<AppRemoteBackendClientModule> engineClient()
{
    // Connect field 0: the engine must already run, nothing is launched.
    return QSharedPointer<AppRemoteBackendClientModule>::create(
        QSharedPointer<AppLaunchMode>::create(), QSharedPointer<QtLocalSocket>::create(), 0, false, false, true, false,
        QtSocketAddress(AppRemoteBackendServerModule::localServerName()), QThread::currentThread());
}

} // namespace

class TestVltEngineServer : public QObject
{
    Q_OBJECT
private slots:
    void anotherProgramSeesTheDownloadsAndShutsVltDown();
};

void TestVltEngineServer::anotherProgramSeesTheDownloadsAndShutsVltDown()
{
    VltUser user;
    // The client resolves the server's name in the same runtime folder as vlt.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(user.path(QStringLiteral("run"))));
    QVERIFY(QDir().mkpath(user.dataDir()));
    {
        QSettings ini(user.dataDir() + QStringLiteral("/settings.ini"), QSettings::IniFormat);
        ini.setValue(QStringLiteral("localSocketsServer"), true);
        // The duplicate's question waits for this process's peer while a second
        // start runs: the running vlt tells it "handed on" after half of this,
        // and the other half is the start's margin on a loaded machine.
        ini.setValue(QStringLiteral("handOverTimeoutMs"), testScaledMs(6000));
    }
    const QString www = user.path(QStringLiteral("www"));
    QVERIFY(LoopbackWww::addOnlineCheckAnswer(www));
    QFile served(www + QStringLiteral("/g.bin"));
    QVERIFY(served.open(QIODevice::WriteOnly) && served.write(QByteArray(70000, 'g')) == 70000);
    served.close();
    LoopbackWww http(www);
    QVERIFY2(!http.base().isEmpty(), "the loopback server listens");
    user.setServicesBaseUrl(http.base());

    auto vlt = user.start({QStringLiteral("--hidden")});
    QVERIFY(user.waitForLogLine(ReadyLine, 1, 60000));
    // The engine's servers in their places: after the UI backend, core first.
    const QStringList added = addedModules(user.logLines());
    const int core = int(added.indexOf(QStringLiteral("RemoteBackendServerCore")));
    QVERIFY(core > added.indexOf(QStringLiteral("UiBackend")));
    QCOMPARE(added.value(core + 1), QStringLiteral("RemoteBackendLocalSocketsServer"));
    QCOMPARE(added.value(core + 2), QStringLiteral("RemoteControlServer"));

    auto client = engineClient();
    client->initialize(true);
    QTRY_VERIFY_WITH_TIMEOUT(client->isReady(), 15000);
    QCOMPARE(client->processor->downloadsInfos->ids().size(), 0);

    // A download added through a second start reaches the peer's mirror.
    const QString url = http.base() + QStringLiteral("g.bin");
    int exitCode = -2;
    QByteArray err;
    QVERIFY(user.run({QStringLiteral("-s"), url}, 40000, exitCode, &err));
    QVERIFY2(exitCode == 0, err.constData());
    QTRY_COMPARE_WITH_TIMEOUT(client->processor->downloadsInfos->ids().size(), 1, 20000);
    const qint64 id = client->processor->downloadsInfos->ids().first();
    QCOMPARE(client->processor->downloadsInfos->info(id).source.url.toString(), url);

    // The same URL again: the engine asks the peer too, and the peer's answer
    // (first come) keeps the one download.
    auto chooser = QSharedPointer<DecliningChooser>::create();
    client->mergeOptionsChooser->addChooser(chooser);
    QVERIFY(user.run({QStringLiteral("-s"), url}, 40000, exitCode, &err));
    QVERIFY2(exitCode == 0, err.constData());
    QTRY_COMPARE_WITH_TIMEOUT(chooser->asked.size(), 1, 20000);
    QCOMPARE(chooser->asked.first().second, id);
    const QString answered = QStringLiteral("got <choose> response for all #X --> #%1 downloads (abort: 1").arg(id);
    QTRY_VERIFY_WITH_TIMEOUT(indexOfContaining(user.logLines(), answered) >= 0, 10000);
    QCOMPARE(client->processor->downloadsInfos->ids().size(), 1);

    // The peer asks the engine to shut down: vlt stops its chain and saves.
    client->shutdownServer(true);
    client->initialize(false);
    // The client writes and waits for the disconnect in this thread's loop.
    QTRY_VERIFY_WITH_TIMEOUT(vlt->state() == QProcess::NotRunning, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!client->isInitializeRunning(), 10000);
    QCOMPARE(vlt->exitStatus(), QProcess::NormalExit);
    QCOMPARE(vlt->exitCode(), 0);
    const QStringList lines = user.logLines();
    QVERIFY(lines.contains(QStringLiteral("[AppFullShutDownManager]: shutdown: RemoteBackendServerCore")));
    QCOMPARE(lines.last(), QStringLiteral("Finished"));
    const int server = indexOfContaining(lines, QStringLiteral("[AppRemoteBackendServerModule]: initialize(0) finished"));
    const int engine = indexOfContaining(lines, QStringLiteral("[DmCoreModule]: initializeSelfAfter(0) finished"));
    QVERIFY(server > 0 && server < engine);
    const QList<QVariantList> rows = user.downloadsRows(QStringLiteral("id, url"));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().value(0).toLongLong(), id);
    QCOMPARE(rows.first().value(1).toString(), url);
}

QTEST_MAIN(TestVltEngineServer)
#include "tst_vltengineserver.moc"
