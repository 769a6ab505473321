// The client module against an engine in a process of its own over a real
// local socket: mirrors of the engine's records, a SIGKILL of the engine with
// the last records kept, and readiness again once a new engine over the same
// data folder serves.
#include "appremotebackendclientlxipcprocessor.h"
#include "processsignal.h"
#include "appremotebackendclientmodule.h"
#include "appremotebackendservermodule.h"
#include "applaunchmode.h"
#include "appserverlauncher.h"
#include "qtabstractlxipcclienthelper.h"
#include "qtautomaticserverlauncher.h"
#include "testlogcapture.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "lxipcdownloadsinfosclient.h"
#include "lxipcdownloadspreviewsinfosclient.h"
#include "lxipcdownloadsruntimeinfosclient.h"
#include "lxipcdownloadsschedulerecordsclient.h"
#include "lxipcremotedownloadsinfos3keeperclient.h"
#include "qtabstractsocketlxipc.h"
#include "qtlocalsocket.h"
#include "remotetestengineprocess.h"

#include <QtTest>
#include <csignal>
#include <ctime>

using EngineProcess = RemoteTestEngineProcess;

// Both tests use m_home, so initTestCase has to succeed first: the first runs its engines over
// that folder, the second only copies the downloads module out of it. The second also overwrites
// HOME and the XDG variables of this process and does not put them back, so a test added after it
// would inherit those values.
class TestRemoteEngineProcess : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this before the tests, and a failure here keeps them from running. Both folders
    // are checked before their paths are handed on.
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        QVERIFY(m_runtime.isValid());
        QVERIFY(RemoteTestEngineProcess::prepareHome(m_home.path(), m_runtime.path()));
    }

    void mirrorsSurviveAKilledEngineAndFollowTheNextOne()
    {
        EngineProcess first;
        QVERIFY(first.start(m_home.path(), {"--seed", "3"}));
        QCOMPARE(first.records, 3);

        auto client = QSharedPointer<AppRemoteBackendClientModule>::create(
            QSharedPointer<AppLaunchMode>::create(), QSharedPointer<QtLocalSocket>::create(), 0, false, false, true,
            false, QtSocketAddress(AppRemoteBackendServerModule::localServerName()), QThread::currentThread());
        // Connected before the start, so that the list holds the ready changes from the first one
        // on.
        QSignalSpy ready(client.data(), &AppRemoteBackendClientModule::readyStateChanged);
        client->initialize(true);
        QTRY_VERIFY_WITH_TIMEOUT(client->isReady(), 15000);
        // No waiting here: being ready has to mean that the records and their runtime infos are
        // already in.
        QCOMPARE(client->processor->downloadsInfos->ids().size(), 3);
        QCOMPARE(client->processor->downloadsRunTimeInfos->infos().size(), 3);
        // The mirror holds the engine's records, field by field.
        const auto& mirror = *client->processor->downloadsInfos;
        // The two digests come from different processes, so they are compared again and again
        // until they agree or ten seconds pass.
        QTRY_COMPARE_WITH_TIMEOUT(first.recordsDigest(), recordsDigest(mirror), 10000);
        // A sorted copy, kept for the comparison with the ids after the second engine. The order
        // in which the keeper lists them is not relied on.
        QList<qint64> ids = mirror.ids();
        std::sort(ids.begin(), ids.end());

        // SIGKILL cannot be caught, so the engine can neither save nor take leave, and the client
        // learns of it only through the socket. Waiting for the process to end makes sure it is
        // gone before the client is checked.
        signalChild(first.process, SIGKILL);
        QVERIFY(first.process.waitForFinished(5000));
        QTRY_VERIFY_WITH_TIMEOUT(!client->isReady(), 5000);
        QCOMPARE(ready.last().at(0).toBool(), false);
        // The digest is expected to open with the number of records and a space, so "3 " shows
        // that the mirror kept its three records through the disconnect.
        QCOMPARE(recordsDigest(mirror).left(2), QByteArray("3 "));

        // A new engine over the same data folder: the keeper reconnects.
        EngineProcess second;
        // Started without --seed, so the three records can only come from the data folder.
        QVERIFY(second.start(m_home.path()));
        QCOMPARE(second.records, 3);
        // Text for a failed wait: one digit for the socket, then one for each part in the order
        // below. "socket 1, parts 11011" would mean connected, with only the schedule records part
        // not ready.
        const auto state = [&] {
            const auto& p = *client->processor;
            return QStringLiteral("socket %1, parts %2%3%4%5%6")
                .arg(client->connection->socket()->isConnected())
                .arg(p.downloadsInfosClient->isReady())
                .arg(p.downloadsRunTimeInfosClient->isReady())
                .arg(p.downloadsScheduleRecordsClient->isReady())
                .arg(p.downloadsPreviewsInfosClient->isReady())
                .arg(p.downloadsInfos3Client->isReady());
        };
        // The client was not initialized again after the kill; the same object has to get here by
        // itself.
        QTRY_VERIFY2_WITH_TIMEOUT(client->isReady(), qPrintable(state()), 15000);
        // Ready again with the records the new engine read from the same db.sqlite.
        QTRY_COMPARE_WITH_TIMEOUT(second.recordsDigest(), recordsDigest(mirror), 10000);
        QList<qint64> idsAgain = mirror.ids();
        std::sort(idsAgain.begin(), idsAgain.end());
        QCOMPARE(idsAgain, ids);

        // Stopped in order, it saves and ends with 0; the client hears it.
        signalChild(second.process, SIGTERM);
        QVERIFY(second.process.waitForFinished(30000));
        // The exit code means something only after a normal exit, so this is checked before it.
        QCOMPARE(second.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.process.exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!client->isReady(), 5000);
        // With the connection already gone there is nothing to wait for: the stop is over when the
        // call returns.
        client->initialize(false);
        QVERIFY(!client->isInitializeRunning());
    }

    // A shell script named vlt takes the place of the program the launcher starts. The engine is
    // then no child of a QProcess held here, so the test follows it through a state file: its pid
    // while it runs, "exit 0" after an orderly end.
    void launchedThroughTheStubVltAndShutDownOnRequest()
    {
        QTemporaryDir home;
        QTemporaryDir program;
        // QFile::copy does not create folders, so the target folder has to exist first.
        QDir().mkpath(home.filePath("modules"));
        QVERIFY(QFile::copy(m_home.filePath("modules/libdownloadslocal.so"), home.filePath("modules/libdownloadslocal.so")));
        // The launcher starts detached with this process's environment.
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(home.filePath("cache")));
        qputenv("VLT_TEST_ENGINE_MODULES", QFile::encodeName(home.filePath("modules")));
        const QString state = home.filePath("engine.state");
        qputenv("VLT_TEST_ENGINE_STATE", QFile::encodeName(state));
        QFile script(program.filePath("vlt"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The first engine it starts adds two downloads; the next ones only read them.
        const QByteArray engine = "'" + QFile::encodeName(QCoreApplication::applicationDirPath()) + "/remote_testengine'";
        // This marker file tells the first run from the later ones. The script creates it before
        // it starts the engine, so a later run finds it even if the first engine was killed.
        const QByteArray seeded = "'" + QFile::encodeName(home.filePath("seeded")) + "'";
        // exec turns the shell into the engine instead of leaving a shell as its parent, and "$@"
        // passes the launcher's arguments on unchanged.
        script.write("#!/bin/sh\nif [ -e " + seeded + " ]; then exec " + engine + " \"$@\"; fi\ntouch " + seeded +
                     "\nexec " + engine + " --seed 2 \"$@\"\n");
        script.close();
        // Without the execute permission the script could not be started as a program.
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        // Reads the file anew on each call. A file that cannot be opened gives 0, and so does
        // "exit 0", which is not a number. After a SIGKILL the old pid stays in the file until
        // another engine writes its own.
        const auto enginePid = [&] {
            QFile f(state);
            return f.open(QIODevice::ReadOnly) ? f.readAll().toLongLong() : 0;
        };

        TestLogCapture log;
        auto launchMode = QSharedPointer<AppLaunchMode>::create();
        launchMode->auxMode = 1;
        const QString folder = program.path();
        // Used for both clients of this test. The factory holds its own copy of the folder, so it
        // can run at any later time.
        const auto makeClient = [&] {
            auto client = QSharedPointer<AppRemoteBackendClientModule>::create(
                launchMode, QSharedPointer<QtLocalSocket>::create(), 0, false, false, true, false,
                QtSocketAddress(AppRemoteBackendServerModule::localServerName()), QThread::currentThread());
            client->setLauncherFactory([folder] {
                auto launcher = QSharedPointer<AppServerLauncher>::create(true);
                launcher->setProgramFolder(folder);
                return QSharedPointer<QtAbstractServerLauncher>(launcher);
            });
            return client;
        };
        auto client = makeClient();
        QSignalSpy ready(client.data(), &AppRemoteBackendClientModule::readyStateChanged);
        client->initialize(true);
        // The launcher reads this variable by reference, so adding 20 below moves its clock on by
        // twenty seconds without waiting for them.
        qint64 now = std::time(nullptr);
        client->clientHelper->automaticLauncher()->setClock([&] { return now; });
        QTRY_VERIFY_WITH_TIMEOUT(client->isReady(), 20000);
        QCOMPARE(log.text().count("[AppServerLauncher]: launching server..."), 1);
        const qint64 firstPid = enginePid();
        QVERIFY(firstPid > 0);
        const auto mirrorIds = [&] {
            QList<qint64> ids = client->processor->downloadsInfos->ids();
            std::sort(ids.begin(), ids.end());
            return ids;
        };
        const QList<qint64> seededIds = mirrorIds();
        QCOMPARE(seededIds.size(), 2);

        // Killed after a good connection: launched again, ready again.
        now += 20;
        ::kill(pid_t(firstPid), SIGKILL);
        // The loss has to be seen first; otherwise the wait for readiness further down could pass
        // on the old connection.
        QTRY_VERIFY_WITH_TIMEOUT(!client->isReady(), 5000);
        QCOMPARE(mirrorIds(), seededIds);
        QTRY_VERIFY_WITH_TIMEOUT(log.text().count("[AppServerLauncher]: launching server...") == 2, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(client->isReady(), 20000);
        // The same downloads, read back from the same db.sqlite.
        QCOMPARE(mirrorIds(), seededIds);
        // The file may still hold the killed engine's pid for a moment, so the wait is for another
        // one that is not 0.
        QTRY_VERIFY_WITH_TIMEOUT(enginePid() != firstPid && enginePid() > 0, 5000);

        // Asked to shut down, the engine saves and ends with 0; the client
        // finishes on the disconnect.
        client->shutdownServer(true);
        // The request comes before the stop, while the connection is still there to carry it.
        // Passing true makes the stop wait for the engine to disconnect.
        client->initialize(false);
        QTRY_VERIFY_WITH_TIMEOUT(!client->isInitializeRunning(), 20000);
        // enginePid() is 0 for an absent file too, so the file must also open before 0 counts as
        // an orderly end.
        QTRY_VERIFY_WITH_TIMEOUT(QFile(state).open(QIODevice::ReadOnly) && enginePid() == 0, 20000);
        QFile exitState(state);
        QVERIFY(exitState.open(QIODevice::ReadOnly));
        QCOMPARE(exitState.readAll(), QByteArray("exit 0"));
        // The client ended because of the disconnect and not because its wait ran out.
        QVERIFY(!log.text().contains("aborting it"));

        // A stopped engine: the client still ends, after the bounded wait.
        QFile::remove(state);
        // The state file was removed just before, so the pid read below must have been written by
        // a newly started engine.
        auto second = makeClient();
        second->setShutdownWaitMs(300);
        second->initialize(true);
        QTRY_VERIFY_WITH_TIMEOUT(second->isReady(), 20000);
        const qint64 stoppedPid = enginePid();
        QVERIFY(stoppedPid > 0);
        ::kill(pid_t(stoppedPid), SIGSTOP);
        // A stopped process keeps its socket open but handles nothing, so no disconnect follows
        // the request and only the 300 ms limit can end the stop.
        second->shutdownServer(true);
        second->initialize(false);
        QVERIFY(second->isInitializeRunning());
        QTRY_VERIFY_WITH_TIMEOUT(!second->isInitializeRunning(), 5000);
        // The same capture had no such line after the first client, so this one comes from the
        // second.
        QVERIFY(log.text().contains("aborting it"));
        ::kill(pid_t(stoppedPid), SIGKILL);
        ::kill(pid_t(stoppedPid), SIGCONT);
    }

private:
    QTemporaryDir m_home;
    QTemporaryDir m_runtime;
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestRemoteEngineProcess)
#include "tst_remoteengineprocess.moc"
