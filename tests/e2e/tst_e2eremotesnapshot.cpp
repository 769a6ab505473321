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
#include "qt/db/downloads/abstractdownloadssqlserializer.h"
#include "qt/db/sqldatabasemanager.h"
#include "qtlocalsocket.h"

#include "e2eaccessibility.h"
#include "e2edesktop.h"
#include "e2euser.h"

#include <memory>

namespace {

constexpr int StartMs = 120000;
// More than two batches of the engine's snapshot.
constexpr qint64 StoredDownloads = 12000;

AbstractDownloadPersistentInfo storedRecord(qint64 id, const QString& folder)
{
    AbstractDownloadPersistentInfo info;
    info.uuid = QUuid::createUuid();
    info.moduleUid = QStringLiteral("downloadsweb");
    info.createdBy = 1;
    info.title = QStringLiteral("library-%1.bin").arg(id, 5, 10, QLatin1Char('0'));
    info.source.url = QUrl(QStringLiteral("http://127.0.0.1:9/library/%1").arg(info.title));
    info.destination = {DdtFolder, folder, QByteArray()};
    info.creationTime = QDateTime::fromSecsSinceEpoch(1700000000 + id, Qt::UTC);
    info.finishedTime = info.creationTime.addSecs(60);
    info.flags = AbstractDownloadPersistentInfo::FlagFinalDownload | AbstractDownloadPersistentInfo::FlagFinished |
                 AbstractDownloadPersistentInfo::FlagFinishedWithNoError;
    AbstractDownloadFileInfo file;
    file.path = info.title;
    file.size = 1000 + id;
    file.sections = {AbstractDownloadFileSection{0, file.size, file.size}};
    info.files = {file};
    info.order = id;
    return info;
}

// Writes the downloads table as the engine writes it.
bool storeLibrary(const E2eUser& user)
{
    QDir().mkpath(user.dataDir());
    auto db = QSharedPointer<SqlDatabaseManager>::create(user.dataDir() + QStringLiteral("/db.sqlite"),
                                                         QStringLiteral("e2elibrary"),
                                                         QSharedPointer<QRecursiveMutex>::create());
    if (!db->openDatabase())
        return false;
    AbstractDownloadsInfosKeeper::InfosHash infos;
    for (qint64 id = 1; id <= StoredDownloads; ++id)
        infos.insert(id, AbstractDownloadsInfosKeeper::InfoPtr::create(storedRecord(id, user.downloadsDir())));
    auto keeper = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
    AbstractDownloadsSqlSerializer serializer(keeper, db, nullptr);
    keeper->reset(infos);
    serializer.save(keeper->ids());
    return true;
}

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
    QVERIFY(storeLibrary(*m_user));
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
                                      .contains(QStringLiteral("library-%1.bin").arg(StoredDownloads)) &&
                                  seen.contains(QStringLiteral("library-%1.bin").arg(StoredDownloads - 1)),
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
        const AbstractDownloadPersistentInfo stored = storedRecord(id, m_user->downloadsDir());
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
