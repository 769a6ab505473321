/*
 * Checks the query string sent along with service requests, the image sizes derived from the
 * screen's pixel ratio, and the support address. Before each test, and each data row, a new set of
 * stores is built on a database of its own, and the test then creates the helper from them. The
 * last test also points the static services address at a loopback server and sends a request
 * there, so cleanup has to undo that setting.
 */
#include "loopbackservicesaddress.h"
#include <QtTest>
#include "coretesthome.h"
#include <QTcpServer>
#include <QTcpSocket>

#include "appcoreinitstates.h"
#include "applocalizationmanager.h"
#include "appmiscdata.h"
#include "appqsettings.h"
#include "appserverqueryhelper.h"
#include "appservicesaddress.h"
#include "appsettings.h"
#include "appuuidmanager.h"
#include "qt/db/multithreadedsqldatabasemanager.h"
#include "qt/db/qtappmiscdatacachedsqltable.h"
#include "qt/db/qtappsettingsinmemorymanager.h"

// The common query of requests to the maker's services and the addresses
// built on the services' base address.
class TstAppServerQueryHelper : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void queryParts();
    void uuidStateAndCounters();
    void imageSizes_data();
    void imageSizes();
    void supportUrlOnBaseAddress();

private:
    std::unique_ptr<AppServerQueryHelper> makeHelper();

    // Declared before the stores, so it is destroyed after them: the folder is removed once these
    // members have released the objects that keep their files in it.
    QTemporaryDir m_dir;
    QSharedPointer<QtAppSettingsInMemoryManager> m_settings;
    QSharedPointer<AppMiscData> m_misc;
    QSharedPointer<AppQSettings> m_ini;
    QSharedPointer<AppCoreInitStates> m_states;
    QSharedPointer<AppUuidManager> m_uuid;
};

namespace {
const QString kQueryUuid = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
}

void TstAppServerQueryHelper::initTestCase()
{
    QVERIFY(m_dir.isValid());
    coreTestUseHome(m_dir.filePath("home"));
}

void TstAppServerQueryHelper::init()
{
    // The counter outlives the single test, so each run gets its own folder and database name: "1"
    // and "q1" first, then "2" and "q2". No stored value can leak into the next test.
    static int n = 0;
    const QString sub = m_dir.filePath(QString::number(++n));
    QDir().mkpath(sub);
    auto db = QSharedPointer<MultiThreadedSqlDatabaseManager>::create(sub + "/db.sqlite", QStringLiteral("q%1").arg(n));
    db->openDatabase();
    m_misc = QSharedPointer<AppMiscData>::create(QSharedPointer<QtAppMiscDataCachedSqlTable>::create(db));
    m_ini = QSharedPointer<AppQSettings>::create(sub + "/settings.ini");
    m_states = QSharedPointer<AppCoreInitStates>::create();
    m_settings = QSharedPointer<QtAppSettingsInMemoryManager>::create();
    // Set as defaults and not as stored values, so the query reports ac=1 and au=1 until a test
    // stores something else.
    m_settings->setDefaultValue(AppSettings::settingName(AppSettings::CheckUpdatesAutomatically), "1");
    m_settings->setDefaultValue(AppSettings::settingName(AppSettings::InstallUpdatesAutomatically), "1");
    m_uuid = QSharedPointer<AppUuidManager>::create(m_ini, m_misc, m_states, nullptr, db);
}

void TstAppServerQueryHelper::cleanup()
{
    // The path is static state shared by the whole process. Resetting it here also covers a test
    // that fails halfway.
    AppServicesAddress::setSettingsFilePath(QString());
}

std::unique_ptr<AppServerQueryHelper> TstAppServerQueryHelper::makeHelper()
{
    return std::make_unique<AppServerQueryHelper>(m_settings, m_misc, m_ini, m_states, m_uuid);
}

void TstAppServerQueryHelper::queryParts()
{
    m_uuid->importUuid(kQueryUuid);
    auto helper = makeHelper();
    QCOMPARE(helper->commonQuery(0), QString());
    const QString system = helper->commonQuery(AppServerQueryHelper::QueryPartSystem);
    QVERIFY(system.startsWith("os=" + QString::fromLatin1(QUrl::toPercentEncoding(QSysInfo::productType())) +
                              "&osversion="));
    for (const char* p : {"&osarchitecture=", "&architecture=", "&version=", "&ac=1", "&au=1"})
        QVERIFY2(system.contains(QLatin1String(p)), p);
    QVERIFY(!system.contains("&testVersion=") && !system.contains("&dbDamageCount="));

    const QString locale = QString::fromLatin1(QUrl::toPercentEncoding(QLocale::system().name()));
    // The mask 5 is 1 + 4 and selects two parts, the uuid and the locale, so nothing about the
    // system appears.
    QCOMPARE(helper->commonQuery(5), "uuid=" + kQueryUuid + "&locale=" + locale);

    auto localization = QSharedPointer<AppLocalizationManager>::create();
    localization->load(QLocale(QLocale::German, QLocale::Austria));
    helper->setLocalizationManager(localization);
    QCOMPARE(helper->commonQuery(5), "uuid=" + kQueryUuid + "&locale=" + locale + "&app_locale=de_AT");
    // This drops the test's reference, and the app_locale part disappears with it. The helper
    // therefore does not keep the localization manager alive and must cope with its absence.
    localization.reset();
    QCOMPARE(helper->commonQuery(5), "uuid=" + kQueryUuid + "&locale=" + locale);

    const QString all = helper->commonQuery(AppServerQueryHelper::QueryPartAll);
    QVERIFY(all.startsWith("uuid=" + kQueryUuid + "&locale=" + locale + "&os="));
}

void TstAppServerQueryHelper::uuidStateAndCounters()
{
    auto helper = makeHelper();
    // In -1 all bits are set, so every part is requested. No uuid has been imported here, and the
    // part stays in the query with an empty value.
    QString q = helper->commonQuery(-1);
    QVERIFY2(q.startsWith("uuid=&locale="), qPrintable(q));
    // base64("Not generated yet") = "Tm90IGdlbmVyYXRlZCB5ZXQ="
    QVERIFY2(q.endsWith("&uuidState64=Tm90IGdlbmVyYXRlZCB5ZXQ%3D"), qPrintable(q));

    m_settings->setValue(AppSettings::settingName(AppSettings::CheckUpdatesAutomatically), "off");
    m_ini->increaseDbDamageCount();
    m_ini->setTestVersion(true);
    m_states->setDbInitState("restored");
    // The same helper is asked again after the stores have changed, so the values must be read at
    // each call and not kept from construction.
    q = helper->commonQuery(-1);
    QVERIFY(q.contains("&ac=0&au=1&testVersion=1&uuidState64="));
    // The base64 form of "restored" ends in "=", which has to appear as %3D because a bare "="
    // separates names from values in a query.
    QVERIFY(q.contains("&dbInitState64=cmVzdG9yZWQ%3D"));
    QVERIFY(q.endsWith("&dbDamageCount=1"));
}

void TstAppServerQueryHelper::imageSizes_data()
{
    QTest::addColumn<double>("ratio");
    QTest::addColumn<QSize>("preview");
    QTest::addColumn<int>("icon");
    QTest::newRow("none stored") << 0.0 << QSize(336, 198) << 32;
    QTest::newRow("1.5") << 1.5 << QSize(504, 297) << 48;
    // The base sizes are 336 x 198 and 32. Times 1.25 that gives 420 x 247.5 and 40, and the
    // expected height of 247 shows that the fraction is dropped.
    QTest::newRow("1.25") << 1.25 << QSize(420, 247) << 40;
}

void TstAppServerQueryHelper::imageSizes()
{
    QFETCH(double, ratio);
    QFETCH(QSize, preview);
    QFETCH(int, icon);
    // The row with ratio 0 stores nothing, so it tests the fallback for a missing ratio and not a
    // stored zero.
    if (ratio > 0)
        m_misc->setDevicePixelRatio(ratio);
    auto helper = makeHelper();
    QCOMPARE(helper->previewImageSize(), preview);
    QCOMPARE(helper->iconSize(), QSize(icon, icon));
}

void TstAppServerQueryHelper::supportUrlOnBaseAddress()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const QString base = QStringLiteral("http://127.0.0.1:%1/svc").arg(server.serverPort());
    AppServicesAddress::setSettingsFilePath(LoopbackServicesAddress::scratchSettingsFile(base.toUtf8()));
    m_uuid->importUuid(kQueryUuid);
    auto helper = makeHelper();

    const QUrl plain = helper->supportUrl(QString(), QString(), QString());
    // With origin, category and description all empty, nothing follows the common query, not even
    // empty parameters.
    QCOMPARE(plain.toString(QUrl::FullyEncoded), base + "/support.htm?" + helper->commonQuery(-1));

    // The "ü" makes the encoding visible: the text is turned into UTF-8, then base64, and is
    // percent-encoded last, so that "+", "/" and "=" survive in the query.
    const QUrl url = helper->supportUrl("initFailureDialog", "bug", QString::fromUtf8("Start failed: ü"));
    QVERIFY(url.toString(QUrl::FullyEncoded)
                    .endsWith("&origin=initFailureDialog&category=bug&description64=" +
                              QString::fromLatin1(QUrl::toPercentEncoding(
                                      QString::fromLatin1(QString::fromUtf8("Start failed: ü").toUtf8().toBase64())))));

    // The address really reaches the loopback server.
    QTcpSocket client;
    client.connectToHost(url.host(), quint16(url.port()));
    QVERIFY(client.waitForConnected(3000));
    // The request line of HTTP carries just the path and the query, so scheme and host are
    // removed. The client can write before the server accepts, because the system already
    // completes the connection for a listening socket.
    client.write("GET " + url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) + " HTTP/1.0\r\n\r\n");
    QVERIFY(client.waitForBytesWritten(3000));
    // No event loop runs in this test, so each socket step is driven by a blocking wait of at most
    // three seconds.
    QVERIFY(server.waitForNewConnection(3000));
    QTcpSocket* peer = server.nextPendingConnection();
    QVERIFY(peer->waitForReadyRead(3000));
    const QByteArray line = peer->readLine();
    QVERIFY2(line.startsWith("GET /svc/support.htm?uuid=" + kQueryUuid.toLatin1() + "&"), line.constData());
}

QTEST_GUILESS_MAIN(TstAppServerQueryHelper)
#include "tst_appserverqueryhelper.moc"
