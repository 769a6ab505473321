/*
 * Follows one download from a browser extension through the native host to the frontend server and
 * back. One test compares the extension's key and script with the program's constants and needs no
 * browser. The other sets up a temporary home, installs the host there, starts the server and then
 * the browser, and waits for the job to arrive. It answers that job and checks the result the
 * extension reports. Where Chromium is absent or ends early, that test is skipped instead of
 * failed.
 */
#include <QtTest>

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <unistd.h>

#include "appqsettings.h"
#include "appwebbrowsersintegration.h"
#include "browserhostconstants.h"
#include "desktoptesthome.h"
#include "frontendtestrig.h"
#include "qtlocalserverpath.h"

namespace {

// Fixed by the "key" of the test extension's manifest.
const QString TestExtensionId = QStringLiteral("ciimekoieblapanbaadoegaochflphcp");
// Copies only the files directly in the folder, not its subfolders. QFile::copy never overwrites,
// so a name already present in the target makes the whole copy fail.
bool copyFolder(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return false;
    for (const QString& name : QDir(from).entryList(QDir::Files))
        if (!QFile::copy(QDir(from).filePath(name), QDir(to).filePath(name)))
            return false;
    return true;
}

// The test extension's sources; the build names their folder, as file names
// compiled into the program are relative to the repository.
QString extensionFolder()
{
    return qEnvironmentVariable("VLT_CHROMIUM_EXTENSION_DIR");
}

} // namespace

// A real Chromium starts the real browserhost for the test extension, which
// asks for one download; a recording processor of the frontend server takes it.
class TstChromiumHost : public QObject
{
    Q_OBJECT
private slots:
    void testExtensionMatchesTheHost();
    void extensionDownloadReachesTheProcessor();
};

// Runs without Chromium too: the extension's id follows from its key as a
// browser computes it, and it talks to the host under the host's own name.
void TstChromiumHost::testExtensionMatchesTheHost()
{
    QFile manifest(QDir(extensionFolder()).filePath(QStringLiteral("manifest.json")));
    QVERIFY(manifest.open(QIODevice::ReadOnly));
    // Broken JSON or a missing key does not stop this chain; it ends in an empty array, which the
    // next check catches.
    const QByteArray key =
        QByteArray::fromBase64(QJsonDocument::fromJson(manifest.readAll()).object().value("key").toString().toLatin1());
    QVERIFY(!key.isEmpty());
    QString id;
    // The first 16 bytes of the hash give 32 hex digits, and each digit 0 to f becomes a letter a
    // to p. A first byte of 0x28, for example, gives 2 and 8, so "ci".
    for (const char hex : QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(32))
        id += QChar('a' + QByteArray(1, hex).toInt(nullptr, 16));
    QCOMPARE(id, TestExtensionId);
    QFile script(QDir(extensionFolder()).filePath(QStringLiteral("background.js")));
    QVERIFY(script.open(QIODevice::ReadOnly));
    // The quotes are part of the search, so a longer name that merely contains the host's name
    // does not match.
    QVERIFY(script.readAll().contains(QByteArray("\"") + BrowserhostConstants::HostName + "\""));
}

void TstChromiumHost::extensionDownloadReachesTheProcessor()
{
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty())
        QSKIP("Debian's chromium is not installed");

    // Declared before the server and the browser, so it is destroyed after them and the folder
    // outlasts its users.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    desktopTestUseHome(home.path());
    QVERIFY(desktopTestMakeBrowserProfiles(home.path()));
    useRuntimeFolder(QDir(home.path()).filePath(QStringLiteral("run")));
    // The browser and the host it starts inherit this environment, so they get the same runtime
    // folder as this process.
    qputenv("XDG_RUNTIME_DIR", QDir(home.path()).filePath(QStringLiteral("run")).toUtf8());

    // The manifest names the build's browserhost and lets the test extension in.
    const auto core = desktopTestCore(QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../bin"));
    core->qsettings()->setValue(QStringLiteral("chromeUnpackedExtensionId"), TestExtensionId);
    core->qsettings()->sync();
    AppWebBrowsersIntegration integration(core);
    QSignalSpy installed(&integration, &AppWebBrowsersIntegration::installFinished);
    integration.install(true);
    // No event loop runs between the call and this check, so install() has to report its end
    // before it returns.
    QCOMPARE(installed.count(), 1);
    QCOMPARE(installed[0][1].value<AbstractError>().code, 0);

    FrontendTestServer server(QtLocalServerPath::userScopedName(QStringLiteral("FDE8C8BF-2449-450F-AE70-B7E4C66101D7")));
    QList<QString> requests;
    connect(server.jsonRequests.data(), &RemoteJsonRequestsManager::received, this,
            [&](qint64, QString json, bool isRequest) {
                if (isRequest)
                    requests.append(json);
            });
    // Nothing here accepts or answers a connection. The listener only holds a free local port, so
    // that the URL stays on this machine.
    QTcpServer files;
    QVERIFY(files.listen(QHostAddress::LocalHost));
    const QString url = QStringLiteral("http://127.0.0.1:%1/file.bin").arg(files.serverPort());

    const QString extension = QDir(home.path()).filePath(QStringLiteral("extension"));
    QVERIFY(copyFolder(extensionFolder(), extension));
    // The port differs from run to run, so the URL goes into the copied extension and the sources
    // stay untouched.
    QVERIFY(desktopTestWrite(QDir(extension).filePath(QStringLiteral("config.json")),
                             QJsonDocument(QJsonObject{{QStringLiteral("url"), url}}).toJson()));

    // Chromium looks for per-user native host manifests below its user data directory, so this has
    // to be the temporary home's own folder.
    QStringList arguments = {QStringLiteral("--headless=new"),
                             QStringLiteral("--user-data-dir=") + QDir(home.path()).filePath(".config/chromium"),
                             QStringLiteral("--load-extension=") + extension,
                             QStringLiteral("--disable-extensions-except=") + extension,
                             QStringLiteral("--no-first-run"), QStringLiteral("about:blank")};
    // Chromium refuses to start as root with its sandbox on.
    if (::geteuid() == 0)
        arguments << QStringLiteral("--no-sandbox");
    QProcess browser;
    browser.start(chromium, arguments);
    if (!browser.waitForStarted())
        QSKIP("chromium cannot start here");

    // The wait also ends when the browser exits, so an early exit does not cost the full minute. A
    // browser that runs on without sending a job fails here.
    QTRY_VERIFY_WITH_TIMEOUT(!server.processor->jobs.isEmpty() || browser.state() != QProcess::Running, 60000);
    if (server.processor->jobs.isEmpty()) {
        browser.waitForFinished(1000);
        QSKIP(qPrintable(QStringLiteral("chromium ended early: ") + QString::fromUtf8(browser.readAllStandardError())));
    }
    const AbstractNewDownloadsRequestJob job = server.processor->jobs.first();
    QCOMPARE(job.request.sourceWebBrowser, 2);
    server.processor->answer(job.id, true, false, 0, QString(), false);
    QTRY_VERIFY_WITH_TIMEOUT(!requests.isEmpty(), 30000);
    // The extension's report comes back as a request. Its result is the text "1"; a JSON number
    // would read as an empty string here.
    const QJsonObject answer = QJsonDocument::fromJson(requests.first().toUtf8()).object();
    QCOMPARE(answer.value(QStringLiteral("result")).toString(), QStringLiteral("1"));

    browser.terminate();
    if (!browser.waitForFinished(10000))
        browser.kill();
    // Makes sure a killed browser is gone before the temporary home is removed; if it has already
    // finished, this returns at once.
    browser.waitForFinished();
}

QTEST_GUILESS_MAIN(TstChromiumHost)
#include "tst_chromiumhost.moc"
