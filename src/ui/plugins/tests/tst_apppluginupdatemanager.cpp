/*
 * Takes AppPluginUpdateManager through its stages against a local HTTPS server: fetch the update
 * info, compare versions, fetch the package, check its UUID and dependencies, install it, reload
 * the plug-in. A test serves its info and package under paths of its own, builds a plug-in with
 * makePlugin, runs the updater to its end and then checks the error, the stage it stopped in, the
 * calls to the installer and the files left behind. The server, the recording installer and the
 * dependency manager are shared by all tests. init() resets the last two and the packages folder,
 * but the server's request log keeps growing, so tests that reuse a path compare counts taken
 * before and after.
 */
#include "inet/qt/download/abstractdownloadfactory.h"
#include "js/appjsplugininstaller.h"
#include "pluginupdaterig.h"
#include "testpluginpackages.h"
#include "testplugins.h"
#include "testpluginsigning.h"
#include "update/apppluginupdatemanager.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <sys/stat.h>

namespace {

// Builds the flat form of the info, without a "versions" list. The package URL need not be served:
// several tests end before the package would be asked for.
QByteArray updateInfoJson(const QString& version, const QByteArray& packageUrl)
{
    return QJsonDocument(QJsonObject{{"version", version}, {"distributiveUrl", QString::fromLatin1(packageUrl)}})
        .toJson(QJsonDocument::Compact);
}

QByteArray packageJson(const QString& uuid, const QString& version, const QVariantMap& dependencies = {})
{
    return QJsonDocument(QJsonObject{{"uuid", uuid},
                                     {"version", version},
                                     {"dependencies", QJsonObject::fromVariantMap(dependencies)}})
        .toJson(QJsonDocument::Compact);
}

// A plug-in folder of that version with one script of its own, signed when a key is given.
bool writePluginFolder(const QString& folder, const QString& uuid, const QString& version, const QString& script,
                       const QString& key)
{
    // A script of an earlier version left in the folder would otherwise be signed and packed with
    // the new one.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    QFile manifest(folder + "/manifest.json");
    QFile code(folder + "/" + script);
    if (!manifest.open(QIODevice::WriteOnly) || !code.open(QIODevice::WriteOnly))
        return false;
    manifest.write(TestPluginPackages::manifest(uuid, version, "\"updateUrl\": \"https://127.0.0.1/u.json\""));
    code.write("var msParser = {};\n");
    // Closed before signing, so that buffered bytes are on disk when the folder's files are read.
    manifest.close();
    code.close();
    // An empty key is no failure: the folder simply stays unsigned, as the unsigned row of the
    // real installer test needs.
    return key.isEmpty() || TestPluginSigning::signFolder(folder, key, true);
}

// The source tells apart checks that share a code and a description: an announced size and a
// running download over the limit both give 7 and "Invalid download size", but 143 for the first
// and 108 for the second.
QString sourceOf(const AbstractError& e)
{
    return QString::fromStdString(e.source);
}

QString descriptionOf(const AbstractError& e)
{
    return QString::fromStdString(e.description);
}

// Waits for the end of the run that update() starts.
bool runToEnd(AppPluginUpdateManager& updater)
{
    // Created before update(), because a refused run can end inside that call and its signal would
    // be missed.
    QSignalSpy runs(&updater, &AppPluginUpdateManager::running);
    updater.update();
    // Looks through all recorded signals for a false instead of waiting for the next one, as the
    // first signal of a run only says that it began. The condition is tested before any waiting,
    // so a run that has already ended returns at once; after 30 seconds the result is false.
    return QTest::qWaitFor(
        [&] {
            for (const auto& args : runs)
                if (!args.at(0).toBool())
                    return true;
            return false;
        },
        30000);
}

} // namespace

class TestAppPluginUpdateManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(rig.start());
        installer = QSharedPointer<TestPluginInstaller>::create();
        dependencies = QSharedPointer<TestDependencyManager>::create();
    }

    void cleanupTestCase()
    {
        QVERIFY(rig.stop());
    }

    // Runs before each test and each data row. An error or a destination left by installerOutcome
    // would change how the shared installer answers the next test. With the packages folder
    // removed, file counts start at zero and the updater has to create the folder itself.
    void init()
    {
        installer->calls.clear();
        installer->installError = {};
        installer->reportedDestination.clear();
        dependencies->installed.clear();
        QDir(AppPluginUpdateManager::defaultPackagesFolder()).removeRecursively();
    }

    void refusedBeforeAnyRequest_data()
    {
        QTest::addColumn<QString>("updateUrl");
        QTest::addColumn<bool>("hasInfo");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("description");
        const QString https = QString::fromLatin1(rig.server.url("/info.json"));
        // Host, port and path stay those of the running server, so only the scheme can be the
        // reason for the refusal.
        QString http = https;
        http.replace("https:", "http:");
        QTest::newRow("http update URL") << http << true << 7 << "apppluginupdatemanager,237"
                                         << "Update URL must have HTTPS scheme";
        QTest::newRow("no update URL") << QString() << true << 7 << "apppluginupdatemanager,237"
                                       << "Update URL must have HTTPS scheme";
        // The URL is a good one here, which leaves the missing info as the only cause; it has its
        // own code, 2, and its own source.
        QTest::newRow("no info") << https << false << 2 << "apppluginupdatemanager,227" << "";
    }
    void refusedBeforeAnyRequest()
    {
        QFETCH(QString, updateUrl);
        QFETCH(bool, hasInfo);
        QFETCH(int, code);
        QFETCH(QString, source);
        QFETCH(QString, description);
        auto plugin = makePlugin("1.0", QUrl(updateUrl));
        plugin->hasInfo = hasInfo;
        AppPluginUpdateManager updater(plugin, installer, rig.factory, dependencies);
        // Counts requests to all paths, so an equal number afterwards proves that nothing at all
        // was sent.
        const int before = rig.server.requests().size();
        QVERIFY(runToEnd(updater));
        QCOMPARE(updater.error().code, code);
        QCOMPARE(QString::fromStdString(updater.error().category), QStringLiteral("GenericError"));
        QCOMPARE(sourceOf(updater.error()), source);
        QCOMPARE(descriptionOf(updater.error()), description);
        QCOMPARE(rig.server.requests().size(), before);
        // The refusal comes before the first stage is entered, so the updater never leaves Idle.
        QCOMPARE(updater.stage(), int(AppPluginUpdateManager::Idle));
    }

    // The size the server announces decides before the body is fetched.
    void updateInfoSize_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("accepted");
        // The limit is inclusive: 307200 bytes, or 300 times 1024, still pass. An announced size
        // of 0 is refused like one that is too large.
        QTest::newRow("exactly the limit") << 307200 << true;
        QTest::newRow("above the limit") << 400000 << false;
        QTest::newRow("empty") << 0 << false;
    }
    void updateInfoSize()
    {
        QFETCH(int, size);
        QFETCH(bool, accepted);
        // Real update info is padded with spaces, which JSON allows after the object, so the body
        // reaches the exact size and stays valid. Only the size can then decide the outcome.
        QByteArray body = size ? updateInfoJson("1.0", rig.server.url("/p.zip")) : QByteArray();
        body += QByteArray(size - body.size(), ' ');
        rig.server.route("/sized.json", [body](const WwwTestServer::Request&) {
            WwwTestServer::Response r;
            r.body = body;
            return r;
        });
        auto plugin = makePlugin("1.0", url("/sized.json"));
        AppPluginUpdateManager updater(plugin, installer, rig.factory, dependencies);
        const int before = hits("/sized.json");
        QVERIFY(runToEnd(updater));
        if (accepted) {
            QVERIFY2(!updater.error().isError(), qPrintable(errorToText(updater.error())));
            // The info offers the installed version, 1.0, so an accepted body ends the run without
            // any package being requested.
            QVERIFY(updater.isNoUpdatesFound());
            // One request learns the size and a further one gets the body. A refused size stops
            // after the first, hence exactly 1 in the other branch.
            QVERIFY(hits("/sized.json") - before >= 2);
        } else {
            QCOMPARE(updater.error().code, 7);
            QCOMPARE(sourceOf(updater.error()), QStringLiteral("apppluginupdatemanager,143"));
            QCOMPARE(descriptionOf(updater.error()), QStringLiteral("Invalid download size"));
            QVERIFY(!updater.isNoUpdatesFound());
            QCOMPARE(hits("/sized.json") - before, 1);
        }
    }

    // No length from the server: the guard stops the body at the limit.
    void updateInfoWithoutLengthIsStopped()
    {
        // Without a length there is nothing to judge in advance, so the limit must act while data
        // arrives. The body, 3000000 bytes, is far over the 307200 allowed, and the rate slows it
        // down so that it is still under way when the guard steps in.
        rig.server.route("/endless.json", [](const WwwTestServer::Request&) {
            WwwTestServer::Response r;
            r.body = QByteArray(3000000, ' ');
            r.sendContentLength = false;
            r.rate = 2000;
            return r;
        });
        auto plugin = makePlugin("1.0", url("/endless.json"));
        AppPluginUpdateManager updater(plugin, installer, rig.factory, dependencies);
        QVERIFY(runToEnd(updater));
        QCOMPARE(updater.error().code, 7);
        // 108 shows that the running download was stopped; a refusal by announced size would have
        // given 143.
        QCOMPARE(sourceOf(updater.error()), QStringLiteral("apppluginupdatemanager,108"));
        QCOMPARE(descriptionOf(updater.error()), QStringLiteral("Invalid download size"));
    }

    // A package announced above 30 MiB is never fetched.
    void oversizedPackageIsNotFetched()
    {
        rig.server.route("/huge.zip", [](const WwwTestServer::Request&) {
            WwwTestServer::Response r;
            // Only the header claims 40000000 bytes, against a limit of 31457280 (30 MiB). The
            // connection is held open without a body, so waiting for the data would never end the
            // run.
            r.headers.append({QByteArray("Content-Length"), QByteArray("40000000")});
            r.holdOpen = true;
            return r;
        });
        serveInfo("/huge.json", updateInfoJson("2.0", rig.server.url("/huge.zip")));
        auto plugin = makePlugin("1.0", url("/huge.json"));
        AppPluginUpdateManager updater(plugin, installer, rig.factory, dependencies);
        QVERIFY(runToEnd(updater));
        QCOMPARE(updater.error().code, 7);
        QCOMPARE(sourceOf(updater.error()), QStringLiteral("apppluginupdatemanager,143"));
        // The info and the package go through the same size check with the same source, so it is
        // the stage that shows which download was refused. It keeps its value after the run has
        // ended.
        QCOMPARE(updater.stage(), int(AppPluginUpdateManager::DownloadingDistributive));
        // The single request is the one that learned the size; none followed for the body.
        QCOMPARE(hits("/huge.zip"), 1);
        QCOMPARE(packageFiles().size(), 0);
    }

    void versionDecision_data()
    {
        QTest::addColumn<QString>("installed");
        QTest::addColumn<QString>("offered");
        QTest::addColumn<bool>("updates");
        // Missing parts count as zero, so 1.2.0 equals 1.2. Parts are compared as numbers, so 1.10
        // is above 1.9. A version that does not parse ranks below one that does: an installed
        // "deno" is updated to 1.0, while an offered "deno" never replaces 1.0.
        QTest::newRow("1.2.0 vs 1.2") << "1.2.0" << "1.2" << false;
        QTest::newRow("1.10 vs 1.9") << "1.10" << "1.9" << false;
        QTest::newRow("1.9 vs 1.10") << "1.9" << "1.10" << true;
        QTest::newRow("installed does not parse") << "deno" << "1.0" << true;
        QTest::newRow("offered does not parse") << "1.0" << "deno" << false;
    }
    void versionDecision()
    {
        QFETCH(QString, installed);
        QFETCH(QString, offered);
        QFETCH(bool, updates);
        const QByteArray package = packageJson("uuid-a", offered);
        rig.server.serveFile("/decide.zip", package);
        serveInfo("/decide.json", updateInfoJson(offered, rig.server.url("/decide.zip")));
        auto plugin = makePlugin(installed, url("/decide.json"));
        AppPluginUpdateManager updater(plugin, installer, rig.factory, dependencies);
        // The rows share one path, so a row can start with requests made by earlier ones; only the
        // difference counts.
        const int packageHits = hits("/decide.zip");
        QVERIFY(runToEnd(updater));
        QVERIFY2(!updater.error().isError(), qPrintable(errorToText(updater.error())));
        QCOMPARE(updater.isNoUpdatesFound(), !updates);
        QCOMPARE(installer->calls.size(), updates ? 1 : 0);
        QCOMPARE(plugin->reloads, updates ? 1 : 0);
        if (!updates) {
            QCOMPARE(hits("/decide.zip"), packageHits);
            // Finding nothing newer is not a stage of its own: the run ends without error in the
            // stage that fetched the info.
            QCOMPARE(updater.stage(), int(AppPluginUpdateManager::DownloadingUpdateInfo));
            return;
        }
        const TestPluginInstaller::Call call = installer->calls.first();
        QCOMPARE(call.destination, plugin->path());
        // Recorded at the moment of the call. The package has to be there for the installer,
        // though it is gone by the time the run is over.
        QVERIFY(call.packageExisted);
        // The updater tells the installer to leave out the check for dangerous permissions but to
        // insist on the signature.
        QVERIFY(!call.checkDangerousPermissions);
        QVERIFY(call.checkSignature);
        QCOMPARE(QFileInfo(call.distributivePath).absolutePath(), AppPluginUpdateManager::defaultPackagesFolder());
        QCOMPARE(updater.stage(), int(AppPluginUpdateManager::Installing));
        // Installed packages are not kept, and their folder is the user's alone.
        QVERIFY(!QFile::exists(call.distributivePath));
        struct stat st = {};
        QCOMPARE(::stat(QFile::encodeName(AppPluginUpdateManager::defaultPackagesFolder()).constData(), &st), 0);
        // The mask keeps the setuid, setgid and sticky bits next to the permissions, so the mode
        // must be exactly 0700. init() removed the folder, so this is the mode this run created it
        // with.
        QCOMPARE(st.st_mode & 07777, mode_t(0700));
    }

    void httpPackageUrlIsRefused()
    {
        // The package is really served and its uuid and version are right, so the scheme is the
        // only thing to object to. The path belongs to this test alone, which allows a plain count
        // of 0 below.
        QByteArray packageUrl = rig.server.url("/plain.zip");
        packageUrl.replace("https:", "http:");
        rig.server.serveFile("/plain.zip", packageJson("uuid-a", "2.0"));
        serveInfo("/plain.json", updateInfoJson("2.0", packageUrl));
        auto plugin = makePlugin("1.0", url("/plain.json"));
        AppPluginUpdateManager updater(plugin, installer, rig.factory, dependencies);
        QVERIFY(runToEnd(updater));
        QCOMPARE(updater.error().code, 7);
        QCOMPARE(sourceOf(updater.error()), QStringLiteral("apppluginupdatemanager,187"));
        QCOMPARE(descriptionOf(updater.error()), QString());
        QCOMPARE(hits("/plain.zip"), 0);
        QVERIFY(installer->calls.isEmpty());
    }

    // The package of another plug-in is kept until the updater goes, then removed.
    void anotherUuidIsRefused()
    {
        rig.server.serveFile("/other.zip", packageJson("uuid-b", "2.0"));
        serveInfo("/other.json", updateInfoJson("2.0", rig.server.url("/other.zip")));
        auto plugin = makePlugin("1.0", url("/other.json"));
        // Held by pointer so that the test can destroy the updater and look at the packages folder
        // afterwards.
        auto updater = std::make_unique<AppPluginUpdateManager>(plugin, installer, rig.factory, dependencies);
        QVERIFY(runToEnd(*updater));
        QCOMPARE(updater->error().code, 7);
        QCOMPARE(sourceOf(updater->error()), QStringLiteral("apppluginupdatemanager,315"));
        QCOMPARE(descriptionOf(updater->error()), QStringLiteral("Invalid UUID"));
        QVERIFY(installer->calls.isEmpty());
        QCOMPARE(packageFiles().size(), 1);
        updater.reset();
        QCOMPARE(packageFiles().size(), 0);
    }

    // A package cut half way leaves nothing in the packages folder.
    void failedPackageDownloadLeavesNoFile()
    {
        // The padding makes the package long enough for half of it, some 100000 bytes, to arrive
        // before the cut.
        const QByteArray package = packageJson("uuid-a", "2.0") + QByteArray(200000, ' ');
        rig.server.route("/cut.zip", [package](const WwwTestServer::Request& request) {
            WwwTestServer::Response r;
            // A request that resumes past the first byte gets a 500, so the download cannot be
            // completed from where it broke off.
            if (request.rangeFirst > 0) {
                r.status = 500;
                return r;
            }
            r.body = package;
            r.cutAfter = package.size() / 2;
            return r;
        });
        serveInfo("/cut.json", updateInfoJson("2.0", rig.server.url("/cut.zip")));
        auto plugin = makePlugin("1.0", url("/cut.json"));
        AppPluginUpdateManager updater(plugin, installer, rig.factory, dependencies);
        QVERIFY(runToEnd(updater));
        QVERIFY(updater.error().isError());
        // The failure belongs to the package download, and since the run never gets past it, the
        // installer is not called.
        QCOMPARE(updater.stage(), int(AppPluginUpdateManager::DownloadingDistributive));
        QVERIFY(installer->calls.isEmpty());
        QCOMPARE(packageFiles().size(), 0);
    }

    void newDependencies_data()
    {
        QTest::addColumn<QString>("installedMin");
        QTest::addColumn<QString>("offeredMin");
        QTest::addColumn<QString>("runtimeVersion");
        QTest::addColumn<bool>("asks");
        QTest::addColumn<bool>("answer");
        // The minimum is compared with the installed plug-in's first: if it was not raised, nobody
        // is asked, even with the runtime unknown. If it was raised, the runtime decides: 3.0
        // satisfies 2.0 but not 5.0. The answer column matters only in rows that ask.
        QTest::newRow("same as installed, runtime unknown") << "1.0" << "1.0" << "" << false << false;
        QTest::newRow("raised, runtime new enough") << "1.0" << "2.0" << "3.0" << false << false;
        QTest::newRow("raised past the runtime, declined") << "1.0" << "5.0" << "3.0" << true << false;
        QTest::newRow("raised past the runtime, installed") << "1.0" << "5.0" << "3.0" << true << true;
    }
    void newDependencies()
    {
        QFETCH(QString, installedMin);
        QFETCH(QString, offeredMin);
        QFETCH(QString, runtimeVersion);
        QFETCH(bool, asks);
        QFETCH(bool, answer);
        // An empty version leaves the runtime out of the dependency manager altogether, instead of
        // adding it with an empty version.
        if (!runtimeVersion.isEmpty())
            dependencies->installed.insert("rt", runtimeVersion);
        rig.server.serveFile("/deps.zip", packageJson("uuid-a", "2.0", {{"rt", offeredMin}}));
        serveInfo("/deps.json", updateInfoJson("2.0", rig.server.url("/deps.zip")));
        auto plugin = makePlugin("1.0", url("/deps.json"));
        // What the installed version requires has to be set before the run, since the package's
        // requirements are weighed against it.
        plugin->data.deps = {{"rt", installedMin}};
        AppPluginUpdateManager updater(plugin, installer, rig.factory, dependencies);
        QSignalSpy missing(&updater, &AppPluginUpdateManager::newDependenciesMissing);
        if (!asks) {
            QVERIFY(runToEnd(updater));
            QVERIFY2(!updater.error().isError(), qPrintable(errorToText(updater.error())));
            QCOMPARE(missing.size(), 0);
            QCOMPARE(installer->calls.size(), 1);
            return;
        }
        updater.update();
        // wait() only sees signals that come after it is called. That is enough here, because the
        // question follows two downloads, which need the event loop to move on.
        QVERIFY(missing.wait(30000));
        // The run is paused, not over: it stays in CheckingDistributive until
        // installedAllNewDependencies() is called.
        QVERIFY(updater.isRunning());
        QCOMPARE(updater.stage(), int(AppPluginUpdateManager::CheckingDistributive));
        const QList<QVariant> args = missing.first();
        QCOMPARE(args.at(0).toString(), QStringLiteral("uuid-a"));
        const QString package = args.at(1).toString();
        // The package must survive the pause, as a positive answer installs this very file. It is
        // gone after either answer.
        QVERIFY(QFile::exists(package));
        QCOMPARE(args.at(2).toStringList(), QStringList{"rt 5.0 or higher"});
        QCOMPARE(args.at(3).toStringList(), QStringList{"about rt"});
        QCOMPARE(args.at(5).toBool(), false);

        // The answer carries the run to its end within this call, as the recording installer
        // replies at once, so the checks below need no waiting.
        updater.installedAllNewDependencies(answer);
        QVERIFY(!updater.isRunning());
        if (answer) {
            QVERIFY(!updater.error().isError());
            QCOMPARE(installer->calls.size(), 1);
            QCOMPARE(plugin->reloads, 1);
        } else {
            QCOMPARE(updater.error().code, 4);
            QCOMPARE(sourceOf(updater.error()), QStringLiteral("apppluginupdatemanager,414"));
            QVERIFY(installer->calls.isEmpty());
        }
        QVERIFY(!QFile::exists(package));
        // A second answer to the same question changes nothing.
        const AbstractError error = updater.error();
        // The opposite answer is given on purpose: if it were taken, a declined update would now
        // be installed and the call count would rise from 0 to 1.
        updater.installedAllNewDependencies(!answer);
        QCOMPARE(updater.error().code, error.code);
        QCOMPARE(installer->calls.size(), answer ? 1 : 0);
    }

    void installerOutcome_data()
    {
        QTest::addColumn<bool>("otherFolder");
        QTest::newRow("installer error") << false;
        QTest::newRow("finished for another folder") << true;
    }
    void installerOutcome()
    {
        QFETCH(bool, otherFolder);
        // Either the installer reports success for a folder that is not the plug-in's, or it
        // reports an error of its own; the two are never combined.
        if (otherFolder)
            installer->reportedDestination = rig.dir.filePath("elsewhere");
        else
            installer->installError = genericError(9, "appjsplugininstaller,1");
        rig.server.serveFile("/outcome.zip", packageJson("uuid-a", "2.0"));
        serveInfo("/outcome.json", updateInfoJson("2.0", rig.server.url("/outcome.zip")));
        auto plugin = makePlugin("1.0", url("/outcome.json"));
        AppPluginUpdateManager updater(plugin, installer, rig.factory, dependencies);
        QSignalSpy changed(&updater, &AppPluginUpdateManager::changed);
        updater.update();
        // Waits for the call to the installer and not for the end of the run, because in the row
        // with the other folder the run does not end.
        QVERIFY(QTest::qWaitFor([&] { return !installer->calls.isEmpty(); }, 30000));
        // Holds in both rows: neither a failed installation nor one for another folder may reload
        // the plug-in.
        QCOMPARE(plugin->reloads, 0);
        if (otherFolder) {
            // Someone else's installation: this run still waits for its own.
            QVERIFY(updater.isRunning());
            QCOMPARE(updater.stage(), int(AppPluginUpdateManager::Installing));
            return;
        }
        QVERIFY(!updater.isRunning());
        // The installer's error reaches the caller with its code and source unchanged, and the
        // package is removed after a failure too.
        QCOMPARE(updater.error().code, 9);
        QCOMPARE(sourceOf(updater.error()), QStringLiteral("appjsplugininstaller,1"));
        QCOMPARE(packageFiles().size(), 0);
    }

    // The real installer: a signed 1.10 replaces 1.9 whole; an unsigned one leaves 1.9 as it was.
    void realInstallerReplacesTheOldVersion_data()
    {
        QTest::addColumn<bool>("signedPackage");
        QTest::newRow("signed") << true;
        QTest::newRow("unsigned") << false;
    }
    void realInstallerReplacesTheOldVersion()
    {
        QFETCH(bool, signedPackage);
        const QString key = rig.dir.filePath("author.pem");
        // The key file outlives a data row, so the second row signs and verifies with the one made
        // in the first.
        if (!QFile::exists(key))
            QVERIFY(TestPluginSigning::makeRsaKey(key));
        // A local installer takes the place of the shared one, and it checks signatures against
        // the key that signs the folders below.
        auto realInstaller = QSharedPointer<AppJsPluginInstaller>::create(TestPluginSigning::publicKeyOf(key));
        const QString uuid = "7d1c0c3e-0000-4000-8000-000000000019";
        const QString folder = rig.dir.filePath("plugins/" + uuid);
        QVERIFY(writePluginFolder(folder, uuid, "1.9", "old.js", key));
        const QString build = rig.dir.filePath("build-1.10");
        // The folder is rewritten for each row, so the signature of the first row does not slip
        // into the unsigned package of the second.
        QVERIFY(writePluginFolder(build, uuid, "1.10", "new.js", signedPackage ? key : QString()));
        const QString zip = rig.dir.filePath("p-1.10.zip");
        // Removed so that the archive holds only the files of the current row.
        QFile::remove(zip);
        QVERIFY(TestPluginPackages::zipFolder(zip, build));
        QFile zipFile(zip);
        QVERIFY(zipFile.open(QIODevice::ReadOnly));
        rig.server.serveFile("/real.zip", zipFile.readAll());
        serveInfo("/real.json", updateInfoJson("1.10", rig.server.url("/real.zip")));

        // Built directly because makePlugin is tied to "uuid-a" and its folder; here the uuid must
        // equal the one in both manifests, and the folder must be the one holding 1.9.
        auto plugin = QSharedPointer<TestPluginManager>::create(uuid, "1.9", url("/real.json"), folder);
        AppPluginUpdateManager updater(plugin, realInstaller, rig.factory, dependencies);
        QVERIFY(runToEnd(updater));
        // True for both rows: an unsigned package passes the updater's own checks and is turned
        // down only by the installer.
        QCOMPARE(updater.stage(), int(AppPluginUpdateManager::Installing));
        QCOMPARE(packageFiles().size(), 0);
        QStringList files = QDir(folder).entryList(QDir::Files);
        QFile manifest(folder + "/manifest.json");
        QVERIFY(manifest.open(QIODevice::ReadOnly));
        // Read back from disk, because the test plug-in knows only the version it was created
        // with.
        const QString version = QJsonDocument::fromJson(manifest.readAll()).object().value("version").toString();
        if (signedPackage) {
            QVERIFY2(!updater.error().isError(), qPrintable(errorToText(updater.error())));
            QCOMPARE(version, QStringLiteral("1.10"));
            QVERIFY(files.contains("new.js"));
            QVERIFY(!files.contains("old.js"));
            QCOMPARE(plugin->reloads, 1);
        } else {
            // After the refusal the old manifest and script are still in place and there was no
            // reload, so the plug-in keeps working as 1.9.
            QCOMPARE(updater.error().code, 9);
            QCOMPARE(version, QStringLiteral("1.9"));
            QVERIFY(files.contains("old.js"));
            QVERIFY(!files.contains("new.js"));
            QCOMPARE(plugin->reloads, 0);
        }
        // No folder with the .tmp suffix may remain beside the plug-in, whether the installation
        // succeeded or not.
        QVERIFY(!QFile::exists(folder + ".tmp"));
    }

    // A second run starts from Idle again.
    void secondRunStartsFromIdle()
    {
        // Offers the version already installed, so each run is short and ends after the info;
        // /same.zip is never requested.
        serveInfo("/same.json", updateInfoJson("1.0", rig.server.url("/same.zip")));
        auto plugin = makePlugin("1.0", url("/same.json"));
        AppPluginUpdateManager updater(plugin, installer, rig.factory, dependencies);
        QVERIFY(runToEnd(updater));
        QCOMPARE(updater.stage(), int(AppPluginUpdateManager::DownloadingUpdateInfo));
        QList<int> stages;
        // Connected only after the first run, so the list holds just the stages of the second:
        // first the reset to Idle, then DownloadingUpdateInfo.
        connect(&updater, &AppPluginUpdateManager::changed, this, [&] { stages.append(updater.stage()); });
        QVERIFY(runToEnd(updater));
        QVERIFY(stages.size() >= 2);
        QCOMPARE(stages.at(0), int(AppPluginUpdateManager::Idle));
        QCOMPARE(stages.at(1), int(AppPluginUpdateManager::DownloadingUpdateInfo));
        QVERIFY(updater.isNoUpdatesFound());
        // update() during a run is ignored.
        QSignalSpy runs(&updater, &AppPluginUpdateManager::running);
        updater.update();
        updater.update();
        // Two calls give a single running signal, sent within the first call. The wait that
        // follows lets this run end before the updater is destroyed.
        QCOMPARE(runs.size(), 1);
        QVERIFY(runs.wait(30000));
    }

private:
    QUrl url(const QByteArray& path) const { return QUrl(QString::fromLatin1(rig.server.url(path))); }
    // Counts all requests for exactly this path since the server started, whatever their method,
    // so a size query and a download both add to it.
    int hits(const QByteArray& path) const
    {
        int n = 0;
        for (const auto& r : rig.server.requests())
            n += r.path == path;
        return n;
    }
    void serveInfo(const QByteArray& path, const QByteArray& json)
    {
        // The JSON is captured by value because the handler answers long after this call has
        // returned.
        rig.server.route(path, [json](const WwwTestServer::Request&) {
            WwwTestServer::Response r;
            r.body = json;
            return r;
        });
    }
    QStringList packageFiles() const
    {
        // Hidden files are listed too, so a temporary file with a leading dot would count as a
        // leftover. A folder that was never created gives an empty list.
        return QDir(AppPluginUpdateManager::defaultPackagesFolder()).entryList(QDir::Files | QDir::Hidden);
    }
    QSharedPointer<TestPluginManager> makePlugin(const QString& version, const QUrl& updateUrl)
    {
        // The fixed uuid is the one packages must carry to be accepted; a package for "uuid-b" is
        // refused.
        return QSharedPointer<TestPluginManager>::create("uuid-a", version, updateUrl, rig.dir.filePath("plugins/a"));
    }

    // Declared first and so destroyed last, after the installer and the dependency manager. Its
    // server, download factory and temporary folder serve the whole run, from initTestCase to
    // cleanupTestCase.
    PluginUpdateRig rig;
    QSharedPointer<TestPluginInstaller> installer;
    QSharedPointer<TestDependencyManager> dependencies;
};

QTEST_MAIN(TestAppPluginUpdateManager)
#include "tst_apppluginupdatemanager.moc"
