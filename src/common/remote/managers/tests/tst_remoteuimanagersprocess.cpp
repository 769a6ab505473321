// The remote managers against an engine in a process of its own: the
// connection is ready only once each snapshot part has had its answer; a
// killed engine leaves it not ready with the tag objects kept; after a new
// engine a blob upload made while down is answered, other requests made then
// never reach it.
#include <QPointer>
#include <QtTest>
#include <csignal>

#include "appremotebackendclientlxipcprocessor.h"
#include "appremotebackendclientmodule.h"
#include "appremotebackendservermodule.h"
#include "applaunchmode.h"
#include "lxipcdownloadserrorsreportsmanagerclient.h"
#include "lxipcdownloadsinfosclient.h"
#include "lxipcdownloadsruntimeinfosclient.h"
#include "lxipcshortbloburlsmanagerclient.h"
#include "lxipcuidownloadsmodulesclient.h"
#include "lxipcuidownloadstagsmanagerclient.h"
#include "lxipcuifilesopsclient.h"
#include "lxipcuisoundnotificationsmanagerclient.h"
#include "lxipcuistoragesmanagerclient.h"
#include "processsignal.h"
#include "qtlocalsocket.h"
#include "remotetestengineprocess.h"
#include "remoteuidownloadsmodules.h"
#include "remoteuidownloadstagsmanager.h"
#include "remoteuifilesops.h"
#include "remoteuistoragesmanager.h"
#include "settings/abstractshortbloburlsmanager.h"
#include "tags/abstractuidownloadstagmanager.h"

// Runs a client module in this process against a separate engine process, and replaces that engine
// halfway through. The single test is one long sequence in which each stage depends on the one
// before: first readiness, sudden loss of the engine, requests made while it is down, a second
// engine, and an orderly stop. Both engines use the same home directory, which is what lets a tag
// seen under the first be looked up again under the second. The client and its managers live
// through the whole run, so pointers to them stay usable.
class TstRemoteUiManagersProcess : public QObject
{
    Q_OBJECT
    QTemporaryDir m_home;
    QTemporaryDir m_runtime;

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        QVERIFY(m_runtime.isValid());
        QVERIFY(RemoteTestEngineProcess::prepareHome(m_home.path(), m_runtime.path()));
    }

    void snapshotsMakeItReadyAndOnlyBlobsWaitForANewEngine()
    {
        RemoteTestEngineProcess first;
        QVERIFY(first.start(m_home.path(), {"--seed", "1"}));
        auto client = QSharedPointer<AppRemoteBackendClientModule>::create(
            QSharedPointer<AppLaunchMode>::create(), QSharedPointer<QtLocalSocket>::create(), 0, false, false, true,
            false, QtSocketAddress(AppRemoteBackendServerModule::localServerName()), QThread::currentThread());
        // What had arrived when the connection first counted as ready.
        QStringList seenAtReady;
        // Connected before initialize(), so the first change to ready cannot be missed. The list
        // is filled once: when the second engine makes the client ready again, it is no longer
        // empty and the handler returns.
        connect(client.data(), &AppRemoteBackendClientModule::readyStateChanged, this, [&](bool ready) {
            if (!ready || !seenAtReady.isEmpty())
                return;
            const auto& p = *client->processor;
            const auto note = [&](const char* what, bool arrived) {
                if (arrived)
                    seenAtReady.append(QString::fromLatin1(what));
            };
            note("mirrors", p.downloadsInfosClient->isReady() && p.downloadsRunTimeInfosClient->isReady());
            note("storagesInfos", p.storagesClient->isReady() && p.storagesClient->manager()->storagesCount() >= 0);
            note("reset", p.tagsClient->isReady());
            note("handshake", p.filesOpsClient->manager()->isReady());
            note("allSoundSources", p.soundsClient->isReady());
            note("isSupported", p.errorsReportsClient->isReady());
            note("uids", p.downloadsModulesClient->manager()->isReady());
        });
        client->initialize(true);
        QTRY_VERIFY_WITH_TIMEOUT(client->isReady(), 15000);
        // The names stand in the order of the note() calls, not of arrival. A part that had not
        // arrived is left out, so the failed comparison shows that the list is short.
        QCOMPARE(seenAtReady, (QStringList{"mirrors", "storagesInfos", "reset", "handshake", "allSoundSources",
                                           "isSupported", "uids"}));
        const auto& p = *client->processor;
        // An exact count: adding a part to the processor or removing one means changing this
        // number too.
        QCOMPARE(p.partNames().size(), 31);
        QVERIFY(p.downloadsModulesClient->manager()->modulesUids().contains("downloadslocal"));
        auto& tags = *p.tagsClient->manager();
        QVERIFY(!tags.allTagsIds().isEmpty());
        // QPointer turns null when its object is deleted, so the later checks show whether this
        // very object survived.
        QPointer<AbstractUiDownloadsTagManager> tag = tags.tag(tags.allTagsIds().first());

        // SIGKILL cannot be caught, so the engine gets no chance to say goodbye. The client has to
        // notice the loss from the broken connection.
        signalChild(first.process, SIGKILL);
        QVERIFY(first.process.waitForFinished(5000));
        QTRY_VERIFY_WITH_TIMEOUT(!client->isReady(), 5000);
        QVERIFY(!p.tagsClient->isReady());
        QVERIFY(!p.filesOpsClient->isReady());
        QVERIFY(!p.storagesClient->isReady());
        QVERIFY(tag);

        // While down: an upload waits, the rest is lost.
        auto blobs = p.shortBlobUrlsClient->manager();
        QSignalSpy urls(blobs.data(), &AbstractShortBlobUrlsManager::generatedUrl);
        // The id is kept to match the answer with this upload after the new engine has started.
        const qint64 upload = blobs->nextRequestId();
        blobs->generateBlobUrl(upload, "a.torrent", "application/x-bittorrent", QByteArray("d4:infod4:name1:aee"));
        QSignalSpy nextId(&tags, &AbstractUiDownloadsTagsManager::nextTagId);
        tags.acquireNextTagId();
        p.storagesClient->manager()->queryBytesAvailable(m_home.path());
        QSignalSpy bytes(p.storagesClient->manager().data(), &AbstractUiStoragesManager::bytesAvailableResult);

        RemoteTestEngineProcess second;
        // Same home but no seed argument this time, so the tag has to come from what the first
        // engine left there.
        QVERIFY(second.start(m_home.path()));
        QTRY_VERIFY_WITH_TIMEOUT(client->isReady(), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(urls.size(), 1, 10000);
        QCOMPARE(urls.at(0).at(0).toLongLong(), upload);
        QVERIFY(urls.at(0).at(1).toString().startsWith("blob:a.torrent/"));
        QVERIFY(tag);
        // The lookup must give back the same object, not a new one with an equal id, or pointers
        // held by the interface would go stale.
        QCOMPARE(tags.tag(tag->id()), tag.data());
        // The lost requests stay lost: a later one is answered, they are not.
        tags.acquireNextTagId();
        QTRY_COMPARE_WITH_TIMEOUT(nextId.size(), 1, 10000);
        // A count of one could also mean that a second answer is still on its way. The pause gives
        // it time to show up before the count is read again.
        QTest::qWait(300);
        QCOMPARE(nextId.size(), 1);
        QCOMPARE(bytes.size(), 0);

        // Unlike SIGKILL, SIGTERM lets the engine shut down by itself. It has 30 seconds for that
        // and must exit with code 0.
        signalChild(second.process, SIGTERM);
        QVERIFY(second.process.waitForFinished(30000));
        QCOMPARE(second.process.exitCode(), 0);
        client->initialize(false);
    }
};

QTEST_MAIN(TstRemoteUiManagersProcess)
#include "tst_remoteuimanagersprocess.moc"
