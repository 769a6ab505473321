/*
 * Runs the network core against temporary surroundings: a scratch home folder, a database of its
 * own and, for certificates, a local TLS server. The tests start the module, look at its members
 * directly and stop it again, in the calling thread or in a separate one. They cover the download
 * id counter, the web cache, proxy settings, the storing of answers to SSL questions, and type
 * registration. Stored ids must be written before the start, and the SSL tests read flags back
 * through a second keeper on the same database.
 */
#include <QNetworkCacheMetaData>
#include <QMutex>
#include <QNetworkDiskCache>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include "appcoreconfig.h"
#include "appmetatypes.h"
#include "appmiscdata.h"
#include "appnetworkcore.h"
#include "appnetworkproxysettingsapply.h"
#include "appsettings.h"
#include "appsettingsmanager.h"
#include "appversion.h"
#include "commonappcorehelper.h"
#include "coretesthome.h"
#include "qt/db/multithreadedsqldatabasemanager.h"
#include "qt/db/qtappmiscdatacachedsqltable.h"
#include "qt/db/network/qtknownsslhostskeeperinsql.h"
#include "qt/db/network/qtsslcertificateskeeperinsql.h"
#include "qt/network/networkaccesschief.h"
#include "qt/network/qttwowayignoresslcertificateerrorsrequestor.h"
#include "testlogcapture.h"
#include "wwwtestserver.h"

namespace {

// One run's core helper on a database of its own, in a temporary home.
struct NetworkCoreRun
{
    // Declared before the helper, so it is destroyed after it: the folder is removed once this
    // struct has let go of the helper that works inside it.
    QTemporaryDir home;
    QSharedPointer<CommonAppCoreHelper> helper;

    NetworkCoreRun()
    {
        // Must come before the helper is created, so that the helper meets the temporary home from
        // its first step on.
        coreTestUseHome(home.path());
        CommonAppCoreHelper::Environment environment;
        environment.programDir = home.filePath("program");
        helper = QSharedPointer<CommonAppCoreHelper>::create(QDateTime::currentDateTime(), false, false, false,
                                                              environment);
        helper->setLaunchMode(AppLaunchMode::allInOne());
        helper->parseCommandLine();
        QVERIFY(helper->loadDatabase(true));
    }
};

// Starts or stops the core in the calling thread, where the work is complete when initialize
// returns. The two signals are the one for the beginning and the one for the end, which is why a
// spy can count them without an event loop.
void initializeNetworkCoreHere(AppNetworkCore& core, bool init)
{
    QSignalSpy done(&core, &QtAbstractModule::initializeRunning);
    core.initialize(init);
    QVERIFY(!core.isInitializeRunning());
    QCOMPARE(done.count(), 2);
}

QSslCertificate networkCoreTestCertificate()
{
    // The server lives just long enough to hand over its certificate. The certificate is returned
    // by value and stays usable after the server is gone.
    WwwTestServer tls(true);
    return tls.certificate();
}

} // namespace

class TstAppNetworkCore : public QObject
{
    Q_OBJECT
private slots:
    void idGeneratorStartsAboveTheStoredId_data();
    void idGeneratorStartsAboveTheStoredId();
    void initializesInItsOwnThread();
    void identityCacheAndProxies();
    void sslAnswers();
    void lateSslAnswerTouchesNothing();
    void metaTypesRegisteredOnce();
};

void TstAppNetworkCore::idGeneratorStartsAboveTheStoredId_data()
{
    QTest::addColumn<QVariant>("stored"); // invalid: nothing stored
    QTest::addColumn<qint64>("firstId");
    QTest::newRow("fresh database") << QVariant() << qint64(1);
    QTest::newRow("41") << QVariant(qint64(41)) << qint64(42);
    QTest::newRow("0") << QVariant(qint64(0)) << qint64(1);
    // Adding one to -7 would give -6, but ids begin at 1, so a negative value counts as nothing
    // stored.
    QTest::newRow("negative") << QVariant(qint64(-7)) << qint64(1);
    QTest::newRow("not a number") << QVariant(QStringLiteral("forty")) << qint64(1);
}

void TstAppNetworkCore::idGeneratorStartsAboveTheStoredId()
{
    QFETCH(QVariant, stored);
    QFETCH(qint64, firstId);
    NetworkCoreRun run;
    // Written before the core is initialized, because the counter does not exist until then and
    // takes its first value from the table at that moment.
    if (stored.isValid())
        QVERIFY(run.helper->miscDataTable()->write("nextDownloadId", stored));
    AppNetworkCore core(run.helper);
    QVERIFY(!core.m_nextDownloadId);
    initializeNetworkCoreHere(core, true);
    // fetch_add returns the value before the addition, so the two calls yield firstId and firstId
    // + 1 and leave the counter at firstId + 2.
    QCOMPARE(core.m_nextDownloadId->fetch_add(1), firstId);
    QCOMPARE(core.m_nextDownloadId->fetch_add(1), firstId + 1);
    // Raising below the counter leaves it; above, it lands just past the value.
    AppNetworkCore::raiseIdCounterAbove(*core.m_nextDownloadId, 5);
    // In the fresh database the counter stands at 3 and is raised to 6. In the row "41" it stands
    // at 44 and stays there, since lowering it would hand out used ids again.
    QCOMPARE(core.m_nextDownloadId->load(), qMax(firstId + 2, qint64(6)));
    AppNetworkCore::raiseIdCounterAbove(*core.m_nextDownloadId, 99);
    QCOMPARE(core.m_nextDownloadId->load(), qint64(100));
    initializeNetworkCoreHere(core, false);
    QVERIFY(!core.m_nextDownloadId);
    QVERIFY(!core.m_nac);
    QVERIFY(core.m_knownSslHostsKeeper); // released with the module
}

void TstAppNetworkCore::initializesInItsOwnThread()
{
    TestLogCapture log;
    NetworkCoreRun run;
    QThread network;
    network.setObjectName("Network thread");
    network.start();
    // Stops the thread even when a failed check leaves the function early, since destroying a
    // running QThread aborts the program. It is declared after the thread and so runs before the
    // thread's destructor. After a normal end, the repeated quit and wait do no harm.
    const auto stopNetwork = qScopeGuard([&network] {
        network.quit();
        network.wait(5000);
    });
    auto core = QSharedPointer<AppNetworkCore>::create(run.helper);
    core->moveToThread(&network);
    // Filled in the network thread, read here.
    QMutex threadsLock;
    QList<QThread*> threads;
    const auto seenThreads = [&] {
        QMutexLocker locker(&threadsLock);
        return threads;
    };
    // The direct connection runs the lambda in whichever thread emits, so currentThread names the
    // thread that did the work. Only the closing signal is recorded, which gives one entry for
    // each finished initialize call.
    connect(core.data(), &QtAbstractModule::initializeRunning, core.data(),
            [&](bool running, bool) {
                QMutexLocker locker(&threadsLock);
                if (!running)
                    threads.append(QThread::currentThread());
            },
            Qt::DirectConnection);
    // The work is done in the network thread, so its result is polled for here instead of being
    // checked right after the call.
    core->initialize(true); // from the main thread
    QTRY_COMPARE(seenThreads().size(), 1);
    QCOMPARE(seenThreads().at(0), &network);
    // A QObject belongs to the thread it is created in unless moved, so these two checks show that
    // the members were built in the network thread or handed over to it.
    QCOMPARE(core->m_nac->thread(), &network);
    QCOMPARE(core->m_proxySettingsApply->thread(), &network);
    // The logger writes in a thread of its own.
    QTRY_VERIFY(log.lines().contains("[AppNetworkCore]: initialize(1) started"));
    QTRY_VERIFY(log.lines().contains("[AppNetworkCore]: initialize(1) finished"));

    core->initialize(false);
    QTRY_COMPARE(seenThreads().size(), 2);
    QTRY_VERIFY(log.lines().contains("[AppNetworkCore]: initialize(0) finished"));
    // An object can be pushed to another thread only from the one it lives in, so the move runs in
    // the network thread. The blocking call returns once it is done, and the core can then be
    // destroyed here after the network thread has ended.
    QMetaObject::invokeMethod(core.data(), [core] { core->moveToThread(QCoreApplication::instance()->thread()); },
                              Qt::BlockingQueuedConnection);
    network.quit();
    QVERIFY(network.wait(5000));
}

void TstAppNetworkCore::identityCacheAndProxies()
{
    NetworkCoreRun run;
    AppNetworkCore core(run.helper);
    initializeNetworkCoreHere(core, true);

    const NetworkAppIdentity identity = core.m_nac->appIdentity();
    // The product code takes just the first component of the version: a version beginning with
    // "6." would give "VL6".
    const QStringList version = appVersionString().split('.');
    QCOMPARE(identity.userAgent, "VLT/" + appVersionString());
    QCOMPARE(identity.productCode, "VL" + version.at(0));
    QVERIFY(identity.flag1);
    QVERIFY(!identity.flag2);

    // The web cache lies in the data folder and stays under 3 MiB.
    auto cache = core.m_nac->cache().dynamicCast<QNetworkDiskCache>();
    QVERIFY(cache);
    QCOMPARE(cache->cacheDirectory(),
             QDir::cleanPath(run.helper->config()->localDataDir().absoluteFilePath("cache/webcache")) + "/");
    QCOMPARE(cache->maximumCacheSize(), qint64(3 * 1024 * 1024));
    const QByteArray mebibyte(1024 * 1024, 'x');
    // Six entries of 1 MiB each are twice what the 3 MiB cap allows, so the oldest must give way.
    // Entry 0 is gone at the end, while entry 5, the last one written, is still found.
    for (int i = 0; i < 6; ++i) {
        QNetworkCacheMetaData meta;
        meta.setUrl(QUrl(QString("http://cache.example/%1").arg(i)));
        // QNetworkDiskCache hands out no device for metadata that may not be saved to disk, so
        // prepare would return null without this.
        meta.setSaveToDisk(true);
        QIODevice* device = cache->prepare(meta);
        QVERIFY(device);
        device->write(mebibyte);
        cache->insert(device);
        // Trimmed on the next insert: never more than the cap and one entry's headers.
        QVERIFY2(cache->cacheSize() <= 3 * 1024 * 1024 + 4096, QByteArray::number(cache->cacheSize()));
    }
    QVERIFY(!cache->metaData(QUrl("http://cache.example/0")).isValid());
    QVERIFY(cache->metaData(QUrl("http://cache.example/5")).isValid());

    // Proxy settings reach the network access service.
    QSignalSpy proxyChanged(core.m_nac.data(), &AbstractNetworkAccessChief::proxySettingsChanged);
    const auto settings = run.helper->settingsManager();
    settings->setValues({{AppSettings::settingName(AppSettings::NetworkProxyMode), "2"},
                         {AppSettings::settingName(AppSettings::Socks5_ProxyHost), "socks.example"}});
    // Drops the signals caused by the setup above, so that the count below covers just the change
    // of mode.
    proxyChanged.clear();
    QCOMPARE(core.m_nac->proxies(QNetworkProxyQuery(QUrl("http://a.example/")), false).value(0).type(),
             QNetworkProxy::Socks5Proxy);
    settings->setValue(AppSettings::settingName(AppSettings::NetworkProxyMode), "1");
    // Leaving manual mode announces twice, once for the emptied proxy list and once for the mode
    // itself.
    QCOMPARE(proxyChanged.count(), 2);
    initializeNetworkCoreHere(core, false);
}

void TstAppNetworkCore::sslAnswers()
{
    NetworkCoreRun run;
    AppNetworkCore core(run.helper);
    initializeNetworkCoreHere(core, true);
    const QSslCertificate cert = networkCoreTestCertificate();
    QVERIFY(!cert.isNull());
    const auto& certificates = core.m_sslCertificatesKeeper;
    const auto& requestor = core.m_ignoreSslErrorsRequestor;

    // A flag is stored beforehand to show that answers leave it alone: the refusal keeps 0x4, and
    // the acceptance adds bit 0x1, which gives 0x5.
    certificates->saveCertificate(cert, 0x4);
    requestor->requestIgnoreErrors(QUrl("https://a.example/"), cert, {QSslError::SelfSignedCertificate}, {"self"});
    requestor->setIgnoreErrors(cert, false);
    QCOMPARE(certificates->certificateFlags(cert), qulonglong(0x4));
    requestor->requestIgnoreErrors(QUrl("https://a.example/"), cert, {QSslError::SelfSignedCertificate}, {"self"});
    requestor->setIgnoreErrors(cert, true);
    QCOMPARE(certificates->certificateFlags(cert), qulonglong(0x5));
    // Stored in the database: a new keeper on it reads the same flags.
    QCOMPARE(QtSslCertificatesKeeperInSql(run.helper->databaseManager()).certificateFlags(cert), qulonglong(0x5));

    // The refused and the accepted host differ in both name and key, so that neither entry can be
    // mistaken for the other in the lookup.
    const QtSslHost refused(QtHostAndPort("refused.example", 443), QtSslHostPublicKey("key-1", 1));
    requestor->requestAddKnownHost(refused);
    requestor->acceptAddKnownHost(refused, false);
    QVERIFY(!core.m_knownSslHostsKeeper->isKnownHost(refused));
    const QtSslHost accepted(QtHostAndPort("accepted.example", 443), QtSslHostPublicKey("key-2", 1));
    requestor->requestAddKnownHost(accepted);
    requestor->acceptAddKnownHost(accepted, true);
    QVERIFY(core.m_knownSslHostsKeeper->isKnownHost(accepted));
    initializeNetworkCoreHere(core, false);
}

void TstAppNetworkCore::lateSslAnswerTouchesNothing()
{
    NetworkCoreRun run;
    AppNetworkCore core(run.helper);
    initializeNetworkCoreHere(core, true);
    const QSslCertificate cert = networkCoreTestCertificate();
    // The user interface still holds the requestor when the module stops.
    const QSharedPointer<QtTwoWayIgnoreSslCertificateErrorsRequestor> requestor = core.m_ignoreSslErrorsRequestor;
    // A weak pointer watches the keeper without prolonging its life. It turns null after the stop
    // only if the core gave up the last strong reference.
    const QWeakPointer<QtSslCertificatesKeeperInSql> keeper = core.m_sslCertificatesKeeper;
    requestor->requestIgnoreErrors(QUrl("https://a.example/"), cert, {QSslError::SelfSignedCertificate}, {"self"});
    initializeNetworkCoreHere(core, false);
    QVERIFY(keeper.isNull());
    // The answer comes after the keeper is gone. It must neither crash nor write, so a new keeper
    // on the same database finds no flags for the certificate.
    requestor->setIgnoreErrors(cert, true);
    QCOMPARE(QtSslCertificatesKeeperInSql(run.helper->databaseManager()).certificateFlags(cert), qulonglong(0));
}

void TstAppNetworkCore::metaTypesRegisteredOnce()
{
    registerAppMetaTypes();
    const QMetaType info = QMetaType::fromName("AbstractDownloadPersistentInfo");
    // Registering again must leave the name bound to the same type, so that more than one caller
    // may run the registration.
    registerAppMetaTypes();
    QCOMPARE(QMetaType::fromName("AbstractDownloadPersistentInfo"), info);
    // This name is an alias of int, so looking it up must lead to the built-in type and not to a
    // separate one.
    QCOMPARE(QMetaType::fromName("AbstractDownloadCreatedBy"), QMetaType::fromType<int>());
    for (const char* name : {"AbstractDownloadPersistentInfo3", "BitFlagsUpdateMode", "AbstractDownloadCommand",
                             "QVector<qint64>", "QtConnectionsMap", "AbstractNewDownloadsRequestJob",
                             "QVector<AbstractDownloadFileOps::FileInitializeOperation>", "QVector<AbstractDownloadType>",
                             "QList<QNetworkCookie>", "AbstractDownloadFileExistsAction", "AbstractError",
                             "AbstractDownloadMergeTaskOptions", "AbstractDownloadPersistentInfoSortByPlusOrder",
                             "QtHostAndPort"})
        QVERIFY2(QMetaType::fromName(name).isValid(), name);
    NetworkCoreRun run;
    // The core is constructed but not initialized: that is enough for the names below to be known.
    AppNetworkCore core(run.helper);
    for (const char* name : {"QtNetworkAuthScope", "QtNetworkAuthRecord", "QSslCertificate", "QList<QSslError::SslError>"})
        QVERIFY2(QMetaType::fromName(name).isValid(), name);
}

QTEST_MAIN(TstAppNetworkCore)
#include "tst_appnetworkcore.moc"
