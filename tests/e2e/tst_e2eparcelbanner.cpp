// The update service names a banner in the parcel of its update-check reply:
// after the real vlt's automatic check the banner's archive and signature are
// fetched from the service's server and the banner ends installed. The update
// imitation, which runs while automatic checks are off, reads the same reply
// and fetches nothing.
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include "appdataaccesshelper.h"
#include "appmiscdata.h"
#include "bannertestarchives.h"
#include "e2edesktop.h"
#include "e2euser.h"
#include "qt/db/multithreadedsqldatabasemanager.h"
#include "qt/db/qtappmiscdatacachedsqltable.h"
#include "qt/misc/portablepathsmapper.h"
#include "testpluginsigning.h"
#include "wwwtestserver.h"

#include <memory>

namespace {

constexpr int ParcelStartMs = 120000;
// The first automatic check comes a minute after the window is ready.
constexpr int ParcelAutoCheckMs = 150000;
constexpr char ParcelBannerId[] = "e2e-parcel-spring";
constexpr char ParcelArchivePath[] = "/banners/e2e-parcel-spring.zip";
constexpr char ParcelSignaturePath[] = "/banners/e2e-parcel-spring.sig";

struct ParcelMisc
{
    QString bannerId;
    QDateTime imitationTime;
};

// Read once vlt has ended.
ParcelMisc parcelMiscOf(const E2eUser& user)
{
    AppDataAccessHelper data(QDir(user.dataDir()), QSharedPointer<PortablePathsMapper>::create(false));
    const auto db = data.databaseManager();
    if (!db)
        return {};
    AppMiscData misc(QSharedPointer<QtAppMiscDataCachedSqlTable>::create(db));
    return {misc.remoteBannerId(), misc.lastAppSuccUpdCheckImitationTime()};
}

} // namespace

class TestE2eParcelBanner : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void automaticCheckInstallsTheBanner();
    void imitationFetchesNoBanner();

private:
    // The service with its reply and the signed banner; the user trusts the test key.
    // A slow reply ends `replyMs` after its request; 0 answers at once.
    // While `held` is set the reply's last byte waits.
    std::unique_ptr<WwwTestServer> serve(E2eUser& user, int replyMs = 0,
                                         std::shared_ptr<const bool> held = {}) const;
    static int countOf(const WwwTestServer& server, const QByteArray& path);
    // Update checks of the automatic kind, telemetry aside (it shares the path).
    static QList<QByteArray> automaticChecksOf(const WwwTestServer& server);

    std::unique_ptr<E2eDesktop> m_desktop;
    QTemporaryDir m_keys;
    QString m_privateKey;
    QString m_publicKey;
    QByteArray m_archive;
};

void TestE2eParcelBanner::initTestCase()
{
    QVERIFY2(QFileInfo(E2eUser::vltProgram()).isExecutable(), qPrintable(E2eUser::vltProgram()));
    QVERIFY(m_keys.isValid());
    m_privateKey = m_keys.filePath(QStringLiteral("banner-key.pem"));
    m_publicKey = m_keys.filePath(QStringLiteral("banner-key.pub.pem"));
    QVERIFY(TestPluginSigning::makeRsaKey(m_privateKey, 2048));
    QFile publicKey(m_publicKey);
    QVERIFY(publicKey.open(QIODevice::WriteOnly));
    QVERIFY(publicKey.write(TestPluginSigning::publicKeyOf(m_privateKey)) > 0);
    publicKey.close();
    m_archive = bannerTestGoodZip("e2e parcel banner");
    QVERIFY(!m_archive.isEmpty());
    m_desktop = std::make_unique<E2eDesktop>();
    QVERIFY2(m_desktop->isReady(), "Xvfb and the session bus start");
}

std::unique_ptr<WwwTestServer> TestE2eParcelBanner::serve(E2eUser& user, int replyMs,
                                                          std::shared_ptr<const bool> held) const
{
    auto server = std::make_unique<WwwTestServer>();
    server->serveFile(ParcelArchivePath, m_archive);
    server->serveFile(ParcelSignaturePath, TestPluginSigning::sign(m_archive, m_privateKey));
    const QJsonObject banner{{"id", QLatin1String(ParcelBannerId)},
                             {"url", QString::fromLatin1(server->url(ParcelArchivePath))},
                             {"signDataUrl", QString::fromLatin1(server->url(ParcelSignaturePath))},
                             {"type", "qml/zip"}};
    const QString parcel = QString::fromUtf8(QJsonDocument(QJsonObject{{"banner", banner}}).toJson(QJsonDocument::Compact));
    // An older version than vlt's: nothing to update, only the parcel.
    QJsonObject reply{{"version", "1.0.0.0"},
                      {"downloadURL", QString::fromLatin1(server->url("/files/none"))},
                      {"installParameters", ""},
                      {"parcel", parcel}};
    // One byte every 10 ms: the changes make the reply long enough.
    const qsizetype replyBytes = replyMs / 10;
    const qsizetype plainBytes = QJsonDocument(reply).toJson(QJsonDocument::Compact).size();
    if (replyBytes > plainBytes + 20)
        reply.insert("changelogPlain", QString(replyBytes - plainBytes - 20, QLatin1Char('x')));
    server->route("/vlt6/checkupdate/", [body = QJsonDocument(reply).toJson(QJsonDocument::Compact), replyMs,
                                         held](const WwwTestServer::Request&) {
        WwwTestServer::Response r;
        r.headers = {{"Content-Type", "application/json"}};
        r.body = body;
        r.rate = replyMs > 0 ? 1 : 0;
        r.holdLastByte = held;
        return r;
    });
    user.setServicesBaseUrl(QString::fromLatin1(server->url("/")));
    if (!user.storeIniValue(QStringLiteral("pluginsSigningPublicKeyFile"), m_publicKey))
        return nullptr;
    return server;
}

int TestE2eParcelBanner::countOf(const WwwTestServer& server, const QByteArray& path)
{
    int count = 0;
    for (const WwwTestServer::Request& r : server.requests())
        count += r.path == path ? 1 : 0;
    return count;
}

QList<QByteArray> TestE2eParcelBanner::automaticChecksOf(const WwwTestServer& server)
{
    QList<QByteArray> paths;
    for (const WwwTestServer::Request& r : server.requests())
        if (r.path.startsWith("/vlt6/checkupdate/?") && r.path.contains("&initiator=1&")
            && !r.path.contains("telemetryCategory="))
            paths << r.path;
    return paths;
}

void TestE2eParcelBanner::automaticCheckInstallsTheBanner()
{
    E2eUser user(*m_desktop);
    const auto server = serve(user);
    QVERIFY(server);
    auto vlt = user.start({});
    QVERIFY2(user.waitUntilReady(1, ParcelStartMs), qPrintable(user.logTail()));

    const QString main = user.dataDir() + QStringLiteral("/banner/main.qml");
    QVERIFY2(QTest::qWaitFor([&] { return QFileInfo(main).isFile(); }, ParcelAutoCheckMs), qPrintable(user.logTail()));
    // Both from where the parcel says, after the check's reply; a download
    // with a size limit asks once for the size and once for the bytes.
    const QList<WwwTestServer::Request> requests = server->requests();
    const auto firstOf = [&](const QByteArray& path) {
        for (qsizetype i = 0; i < requests.size(); ++i)
            if (requests.at(i).path == path)
                return i;
        return qsizetype(-1);
    };
    const QList<QByteArray> checks = automaticChecksOf(*server);
    QVERIFY(!checks.isEmpty());
    const qsizetype check = firstOf(checks.constFirst());
    QVERIFY2(firstOf(ParcelArchivePath) > check, qPrintable(QString::number(firstOf(ParcelArchivePath))));
    QVERIFY2(firstOf(ParcelSignaturePath) > check, qPrintable(QString::number(firstOf(ParcelSignaturePath))));
    QVERIFY2(e2eTerminate(*vlt), qPrintable(user.logTail()));
    QVERIFY(user.terminateVlts());

    QCOMPARE(parcelMiscOf(user).bannerId, QLatin1String(ParcelBannerId));
    QFile installed(main);
    QVERIFY(installed.open(QIODevice::ReadOnly));
    QVERIFY(installed.readAll().contains("// e2e parcel banner"));
    QVERIFY(!QFileInfo::exists(user.dataDir() + QStringLiteral("/tmp_banner")));
}

void TestE2eParcelBanner::imitationFetchesNoBanner()
{
    E2eUser user(*m_desktop);
    QVERIFY(user.storeSettings({{QStringLiteral("CheckUpdatesAutomatically"), QStringLiteral("0")}}));
    // The imitation asks as it starts, before the window is wired: its reply
    // comes slowly and ends only once vlt is ready, where a wrongly wired
    // parcel would reach the installer.
    constexpr int replyMs = 15000;
    const auto held = std::make_shared<bool>(true);
    const auto server = serve(user, replyMs, held);
    QVERIFY(server);
    auto vlt = user.start({});
    QElapsedTimer started;
    started.start();
    QVERIFY2(QTest::qWaitFor([&] { return !automaticChecksOf(*server).isEmpty(); }, ParcelStartMs),
             qPrintable(user.logTail()));
    const qint64 askedMs = started.elapsed();
    QVERIFY2(user.waitUntilReady(1, ParcelStartMs), qPrintable(user.logTail()));
    *held = false;
    // The installer asks within moments of the reply (the automatic check's case: some 50 ms).
    QTest::qWait(int(std::max(askedMs + replyMs, started.elapsed()) + 8000 - started.elapsed()));
    QCOMPARE(countOf(*server, ParcelArchivePath), 0);
    QCOMPARE(countOf(*server, ParcelSignaturePath), 0);
    QVERIFY2(e2eTerminate(*vlt), qPrintable(user.logTail()));
    QVERIFY(user.terminateVlts());

    QCOMPARE(automaticChecksOf(*server).size(), 1);
    const ParcelMisc misc = parcelMiscOf(user);
    // The reply was read: only a successful imitation leaves its time.
    QVERIFY(misc.imitationTime.isValid());
    QVERIFY(misc.bannerId.isEmpty());
    QVERIFY(!QFileInfo::exists(user.dataDir() + QStringLiteral("/banner")));
}

QTEST_MAIN(TestE2eParcelBanner)
#include "tst_e2eparcelbanner.moc"
