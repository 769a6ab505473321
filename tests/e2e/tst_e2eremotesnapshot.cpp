// A user whose library holds many downloads runs the engine as "vlt -service"
// and opens its window: the window's mirrors take the engine's snapshot in
// several batches and its list shows the stored downloads; another program's
// connection gets every record, equal to what is stored.
#include <QtTest>

#include "appremotebackendclientlxipcprocessor.h"
#include "appremotebackendclientmodule.h"
#include "appremotebackendservermodule.h"
#include "applaunchmode.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "qtlocalsocket.h"

#include "e2eaccessibility.h"
#include "e2edesktop.h"
#include "e2elibrary.h"
#include "e2euser.h"

#include <memory>

namespace {

constexpr int StartMs = 120000;
// More than two batches of the engine's snapshot.
constexpr qint64 StoredDownloads = 12000;

} // namespace

class TestE2eRemoteSnapshot : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void theWindowListsTheEnginesLibrary();
    void anotherProgramGetsEveryRecord();

private:
    std::unique_ptr<E2eDesktop> m_desktop;
    std::unique_ptr<E2eUser> m_user;
    std::unique_ptr<QProcess> m_engine;
    std::unique_ptr<QProcess> m_window;
    QSharedPointer<AppRemoteBackendClientModule> m_client;
};

void TestE2eRemoteSnapshot::initTestCase()
{
    QVERIFY2(QFileInfo(E2eUser::vltProgram()).isExecutable(), qPrintable(E2eUser::vltProgram()));
    m_desktop = std::make_unique<E2eDesktop>();
    QVERIFY2(m_desktop->isReady(), "Xvfb and the session bus start");
    m_user = std::make_unique<E2eUser>(*m_desktop);
    m_user->setEnv(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_user->path(QStringLiteral("run"))));
    QVERIFY(e2eStoreLibrary(*m_user, StoredDownloads));
    // The stored files are not on disk: the library keeps them all the same.
    QVERIFY(m_user->storeSettings({{QStringLiteral("AutoRemoveDownloadsWithMissingFiles"), QStringLiteral("0")}}));
    QVERIFY(m_user->storeIniValue(QStringLiteral("localSocketsClient"), QStringLiteral("true")));

    m_engine = m_user->start({QStringLiteral("-service")});
    QVERIFY2(m_user->waitUntilReady(1, StartMs), qPrintable(m_user->logTail()));
    m_window = m_user->start({});
    QVERIFY2(m_user->waitUntilReady(2, StartMs), qPrintable(m_user->logTail()));
}

void TestE2eRemoteSnapshot::cleanupTestCase()
{
    if (m_client)
        m_client->initialize(false);
    m_client.reset();
    if (m_user)
        m_user->terminateVlts();
}

void TestE2eRemoteSnapshot::theWindowListsTheEnginesLibrary()
{
    E2eAccessibility accessibility(m_desktop->busAddress());
    QVERIFY2(accessibility.isConnected(), "the session bus starts the accessibility bus");
    // Newest first: the top rows came in the snapshot's last batch.
    QStringList seen;
    QTRY_VERIFY2_WITH_TIMEOUT((seen = accessibility.namesOf(m_window->processId()))
                                      .contains(e2eLibraryTitle(StoredDownloads)) &&
                                  seen.contains(e2eLibraryTitle(StoredDownloads - 1)),
                              qPrintable(seen.join(QLatin1String(" | "))), 60000);
    const QString artifacts = qEnvironmentVariable("VLT_E2E_ARTIFACTS", QDir::tempPath());
    QDir().mkpath(artifacts);
    QVERIFY(m_desktop->screenshot(artifacts + QStringLiteral("/remote-snapshot-window.png")));
    // No batch was refused on the way, by the window or by anyone.
    const QStringList refused = m_user->logLines().filter(QStringLiteral("refused snapshot batch"));
    QVERIFY2(refused.isEmpty(), qPrintable(refused.join('\n')));
}

void TestE2eRemoteSnapshot::anotherProgramGetsEveryRecord()
{
    // Connect field 0: this client launches nothing.
    m_client = QSharedPointer<AppRemoteBackendClientModule>::create(
        QSharedPointer<AppLaunchMode>::create(), QSharedPointer<QtLocalSocket>::create(), 0, false, false, true, false,
        QtSocketAddress(AppRemoteBackendServerModule::localServerName()), QThread::currentThread());
    m_client->initialize(true);
    QVERIFY(QTest::qWaitFor([this] { return m_client->isReady(); }, 60000));
    const auto& infos = *m_client->processor->downloadsInfos;
    QCOMPARE(qint64(infos.ids().size()), StoredDownloads);
    QCOMPARE(qint64(m_client->processor->downloadsRunTimeInfos->infos().size()), StoredDownloads);
    for (qint64 id : {qint64(1), StoredDownloads / 2, StoredDownloads}) {
        const AbstractDownloadPersistentInfo stored = e2eLibraryRecord(id, m_user->downloadsDir());
        qint64 found = 0;
        for (qint64 mirrored : infos.ids())
            if (infos.info(mirrored).title == stored.title)
                found = mirrored;
        QVERIFY2(found != 0, qPrintable(stored.title));
        const AbstractDownloadPersistentInfo got = infos.info(found);
        QCOMPARE(got.source.url, stored.source.url);
        QCOMPARE(got.files.value(0).size, stored.files.at(0).size);
        QCOMPARE(got.creationTime, stored.creationTime);
        QVERIFY(got.isFinishedWithNoError());
    }
    const QStringList refused = m_user->logLines().filter(QStringLiteral("refused snapshot batch"));
    QVERIFY2(refused.isEmpty(), qPrintable(refused.join('\n')));
}

QTEST_MAIN(TestE2eRemoteSnapshot)
#include "tst_e2eremotesnapshot.moc"
