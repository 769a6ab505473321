#include <QtTest>

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "browserhostconstants.h"
#include "e2edesktop.h"
#include "e2epayload.h"
#include "e2euser.h"
#include "headlesschromium.h"
#include "wwwtestserver.h"
#include "testrequiredtools.h"

namespace {

constexpr int ChStartMs = 120000;
constexpr int ChDownloadMs = 120000;

// Fixed by the "key" of the test extension's manifest.
const QString TestExtensionId = QStringLiteral("ciimekoieblapanbaadoegaochflphcp");

bool chCopyFolder(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return false;
    for (const QString& name : QDir(from).entryList(QDir::Files))
        if (!QFile::copy(QDir(from).filePath(name), QDir(to).filePath(name)))
            return false;
    return true;
}

bool chWrite(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray chRead(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The test extension's sources; the build names their folder, as file names
// compiled into the program are relative to the repository.
QString extensionFolder()
{
    return qEnvironmentVariable("VLT_CHROMIUM_EXTENSION_DIR");
}

} // namespace

// A user's road: vlt runs, a real Chromium with the test extension starts
// the browserhost that vlt's manifest names, the extension asks it for one
// download, and vlt fetches the file from a loopback server.
class TstChromiumHost : public QObject
{
    Q_OBJECT
private slots:
    void testExtensionMatchesTheHost();
    void extensionDownloadLandsThroughVlt();
};

// Runs without Chromium too: the extension's id follows from its key as a
// browser computes it, and it talks to the host under the host's own name.
void TstChromiumHost::testExtensionMatchesTheHost()
{
    QFile manifest(QDir(extensionFolder()).filePath(QStringLiteral("manifest.json")));
    QVERIFY(manifest.open(QIODevice::ReadOnly));
    const QByteArray key =
        QByteArray::fromBase64(QJsonDocument::fromJson(manifest.readAll()).object().value("key").toString().toLatin1());
    QVERIFY(!key.isEmpty());
    QString id;
    for (const char hex : QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(32))
        id += QChar('a' + QByteArray(1, hex).toInt(nullptr, 16));
    QCOMPARE(id, TestExtensionId);
    QFile script(QDir(extensionFolder()).filePath(QStringLiteral("background.js")));
    QVERIFY(script.open(QIODevice::ReadOnly));
    QVERIFY(script.readAll().contains(QByteArray("\"") + BrowserhostConstants::HostName + "\""));
}

void TstChromiumHost::extensionDownloadLandsThroughVlt()
{
    TEST_REQUIRE(testMissing(HeadlessChromium::program().isEmpty(), "chromium is not installed"));

    E2eDesktop desktop;
    QVERIFY2(desktop.isReady(), "Xvfb and the session bus start");
    E2eUser user(desktop);
    QVERIFY(user.isValid());
    // vlt writes its host's manifest into the browser profiles that exist,
    // letting in the unpacked extension its settings name; it adds a
    // browser's downloads without asking.
    const QString profile = user.path(QStringLiteral("config/chromium"));
    QVERIFY(QDir().mkpath(profile));
    QVERIFY(user.storeIniValue(QStringLiteral("chromeUnpackedExtensionId"), TestExtensionId));
    QVERIFY(user.storeSettings({{QStringLiteral("SilentModeForNewDownloads"), QStringLiteral("1")}}));

    WwwTestServer www;
    const QByteArray payload = e2ePayload(300000, 3);
    www.serveFile("/file.bin", payload);
    QList<QJsonObject> reports;
    www.route("/report", [&](const WwwTestServer::Request& request) {
        reports.append(QJsonDocument::fromJson(request.body).object());
        return WwwTestServer::Response();
    });
    const QString url = QString::fromLatin1(www.url("/file.bin"));

    const auto vlt = user.start({QStringLiteral("--hidden")});
    QVERIFY2(user.waitUntilReady(1, ChStartMs), qPrintable(user.logTail()));
    const QString manifestPath = profile + QStringLiteral("/NativeMessagingHosts/org.veltrane.browserhost.json");
    QTRY_VERIFY2_WITH_TIMEOUT(chRead(manifestPath).contains(TestExtensionId.toLatin1()), qPrintable(user.logTail()),
                              30000);
    const QJsonObject manifest = QJsonDocument::fromJson(chRead(manifestPath)).object();
    QCOMPARE(manifest.value("path").toString(), E2eUser::program(QStringLiteral("browserhost")));
    QVERIFY(manifest.value("allowed_origins").toArray().contains(
        QStringLiteral("chrome-extension://%1/").arg(TestExtensionId)));

    const QString extension = user.path(QStringLiteral("extension"));
    QVERIFY(chCopyFolder(extensionFolder(), extension));
    QVERIFY(chWrite(QDir(extension).filePath(QStringLiteral("config.json")),
                    QJsonDocument(QJsonObject{{QStringLiteral("url"), url},
                                              {QStringLiteral("report"), QString::fromLatin1(www.url("/report"))}})
                        .toJson()));

    HeadlessChromium browser(profile, extension, user.environment(), user.path(QStringLiteral("chromium.log")));
    QString reason;
    if (!browser.start(&reason))
        QSKIP(qPrintable(reason));

    // The host's answer to the download, or the port's end.
    const auto outcome = [&]() -> QJsonObject {
        for (const QJsonObject& report : std::as_const(reports)) {
            if (report.contains(QStringLiteral("disconnected"))
                || report.value("received").toObject().value("id") == QStringLiteral("create"))
                return report;
        }
        return QJsonObject();
    };
    (void)QTest::qWaitFor([&] { return !outcome().isEmpty() || !browser.isRunning(); }, 45000);
    if (outcome().isEmpty() && !browser.isRunning() && reports.isEmpty())
        QSKIP(qPrintable(QStringLiteral("chromium ended at its start (exit code %1): %2")
                             .arg(browser.exitCode())
                             .arg(browser.logTail())));
    QByteArrayList seenParts;
    for (const QJsonObject& report : std::as_const(reports))
        seenParts.append(QJsonDocument(report).toJson(QJsonDocument::Compact));
    const QByteArray seen = seenParts.join('\n');
    QVERIFY2(!outcome().isEmpty(), qPrintable(QStringLiteral("the extension reported: %1\nchromium: %2\nvlt: %3")
                                                  .arg(QString::fromUtf8(seen), browser.logTail(), user.logTail())));
    const QJsonObject answer = outcome().value("received").toObject();
    QVERIFY2(!answer.isEmpty(), seen.constData());
    QCOMPARE(answer.value("error").toString(), QString());
    QCOMPARE(answer.value("result").toString(), QStringLiteral("1"));
    const auto handshake = std::find_if(reports.cbegin(), reports.cend(), [](const QJsonObject& report) {
        return report.value("received").toObject().value("type") == QStringLiteral("handshake");
    });
    QVERIFY2(handshake != reports.cend(), seen.constData());
    QVERIFY(!handshake->value("received").toObject().value("version").toString().isEmpty());

    // The file lands byte-identical and the record says so, with the browser
    // the host found as its parent.
    QTRY_VERIFY2_WITH_TIMEOUT(user.downloadOf(url).completed(), qPrintable(user.logTail()), ChDownloadMs);
    QVERIFY(e2eFileHolds(user.downloadsDir() + QStringLiteral("/file.bin"), payload));
    QCOMPARE(user.downloadOf(url).webBrowser, 2);

    browser.stop();
    int exitCode = -1;
    QVERIFY2(e2eTerminate(*vlt, &exitCode), qPrintable(user.logTail()));
    QCOMPARE(exitCode, 0);
}

QTEST_GUILESS_MAIN(TstChromiumHost)
#include "tst_chromiumhost.moc"
