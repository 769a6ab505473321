#include "dependencies/denodependencymanager.h"
#include "dependencies/downloadandruninstaller.h"
#include "dependencies/pythondependencymanager.h"
#include "inet/qt/download/abstractdownloadfactory.h"
#include "modulesrig.h"
#include "networkcorefixture.h"
#include "qt/misc/qtdenomanager.h"
#include "qt/misc/qtpythonmanager.h"
#include "wwwtestserver.h"

#include <JlCompress.h>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

namespace {

// The paths asked for at the first address and at the mirror. The tests give both the same host,
// so the path alone shows which one was used.
const QByteArray kFirstPath = "/denoland/deno/releases/download/v2.7.7/deno-x86_64-unknown-linux-gnu.zip";
const QByteArray kSecondPath = "/deno/v2.7.7/deno-x86_64-unknown-linux-gnu.zip";

// A release ZIP whose "deno" answers --version as the real one does.
QByteArray denoZip(const QString& folder, const QByteArray& version)
{
    // Only this subfolder is packed; the ZIP is written beside it and so does not take itself in.
    QDir(folder).mkpath("content");
    QFile script(folder + "/content/deno");
    script.open(QIODevice::WriteOnly);
    script.write("#!/bin/sh\necho 'deno " + version + " (stable, release, x86_64-unknown-linux-gnu)'\n");
    script.close();
    // Padding, so that a cut transfer has sent data before it ends.
    QFile pad(folder + "/content/LICENSE.md");
    pad.open(QIODevice::WriteOnly);
    QByteArray noise;
    // 20000 digests of 16 bytes make 320000 bytes. Digests hardly compress, so the ZIP stays about
    // as large, and hashing a counter gives the same bytes on each run.
    for (int i = 0; i < 20000; ++i)
        noise += QCryptographicHash::hash(QByteArray::number(i), QCryptographicHash::Md5);
    pad.write(noise);
    pad.close();
    const QString zip = folder + "/deno.zip";
    // An empty result stands for failure, which initTestCase() checks for its package.
    if (!JlCompress::compressDir(zip, folder + "/content"))
        return {};
    QFile f(zip);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

QByteArray sha256Hex(const QByteArray& data)
{
    // The digest as 64 hex digits, the form in which makeManager() passes the pin on.
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

bool waitEnded(AbstractDependencyInstallManager* installer)
{
    // False means that 30 seconds went by. True does not tell which stage has ended, so tests of a
    // complete install wait for the Installing stage as well.
    return QTest::qWaitFor([&] { return installer->stageState() != AbstractDependencyInstallManager::Running; },
                           30000);
}

} // namespace

class TestRuntimeInstaller : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Lets the error type travel through queued signals and signal spies.
        qRegisterMetaType<AbstractError>();
        // An install changes PATH for this whole process, so the first value is kept for init()
        // and cleanupTestCase().
        savedPath = qgetenv("PATH");
        // VLT_BIN_DIR must name the folder that holds the built plug-in.
        web = std::make_unique<EntryLoader>(qEnvironmentVariable("VLT_BIN_DIR") + "/libdownloadsweb.so");
        QVERIFY(web->provider);
        core = std::make_unique<NetworkCoreFixture>(dir.path());
        auto collection = QSharedPointer<PackFakeCollection>::create();
        // The web plug-in is the only provider in the collection, so the factory's downloads have
        // to come from it.
        collection->list = {web->provider};
        rig = std::make_unique<ModulesRig>(collection, core.get());
        QVERIFY(rig->initialize(true));
        factory = rig->modules.downloadFactory();
        package = denoZip(dir.filePath("zip"), "2.7.7");
        QVERIFY(!package.isEmpty());

        // The user accepts the server's certificate once.
        QSignalSpy unknown(core->sslErrors.data(), &QtNetworkSslErrorsManager::sslUnknownHost);
        // This install is made only to meet the unknown certificate; its own outcome is not
        // checked.
        auto probe = makeManager(server.url(""), server.url(""), sha256Hex(package));
        auto* installer = probe->installer({"deno", {}}).data();
        installer->install();
        QVERIFY(waitEnded(installer));
        // Without this signal there would be no host to take from the spy on the next line.
        QVERIFY(!unknown.isEmpty());
        // The first argument of the first signal is the host to accept. Once it is stored, the
        // https requests of the later tests can get through.
        core->hosts->addHost(unknown.at(0).at(0).value<QtSslHost>());
    }

    void cleanupTestCase()
    {
        qputenv("PATH", savedPath);
        // The factory came from the modules, so the reference to it is dropped before they are
        // shut down.
        factory.reset();
        // The rig is missing when initTestCase() stopped early.
        if (rig)
            QVERIFY(rig->initialize(false));
    }

    void init()
    {
        // An earlier install has put its folder first on PATH; left there, it could let a test
        // find a runtime that it did not install.
        qputenv("PATH", savedPath);
        QDir(denoFolder()).removeRecursively();
        QDir(downloadFolder()).removeRecursively();
    }

    void namesVersionsAndPin_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("minVersion");
        QTest::addColumn<bool>("pinned");
        QTest::addColumn<bool>("hasInstaller");
        QTest::newRow("any version") << "deno" << "" << true << true;
        QTest::newRow("letter case") << "DENO" << "2.7" << true << true;
        // The package is 2.7.7, so it cannot meet a minimum of 3.0, and no installer is offered.
        QTest::newRow("newer than the program's") << "deno" << "3.0" << true << false;
        // Without a digest a download could not be checked, so there must be no installer even for
        // a version that would fit.
        QTest::newRow("no pin") << "deno" << "" << false << false;
        QTest::newRow("another name") << "deno2" << "" << true << false;
    }
    void namesVersionsAndPin()
    {
        QFETCH(QString, name);
        QFETCH(QString, minVersion);
        QFETCH(bool, pinned);
        QFETCH(bool, hasInstaller);
        // An empty digest makes a manager without a pin.
        auto m = makeManager(server.url(""), server.url(""), pinned ? sha256Hex(package) : QByteArray());
        QCOMPARE(bool(m->installer({name, minVersion})), hasInstaller);
        // What the program cannot install, the page tells how to get.
        const QString hint = m->dependencyInstallHint({name, minVersion});
        const bool known = name.compare("deno", Qt::CaseInsensitive) == 0;
        // A known name gets either an installer or a hint, and not both. For "deno2" both sides
        // are false: it gets neither.
        QCOMPARE(!hint.isEmpty(), known && !hasInstaller);
        // The hint names the wanted minimum, such as "Deno 3.0 or newer", and falls back to 2.7.7
        // when none is given, as in the row without a pin.
        if (!hint.isEmpty())
            QVERIFY2(hint.contains("Deno " + (minVersion.isEmpty() ? QString("2.7.7") : minVersion) + " or newer") &&
                         hint.contains("https://deno.com/") && hint.contains("PATH"),
                     qPrintable(hint));
    }

    // The add-ons page's runtime icons are in the program and draw.
    void runtimeIconsDraw()
    {
        auto python = QSharedPointer<QtPythonManager>::create(QString(), QStringList{"python3"}, nullptr);
        auto deno = makeManager(server.url(""), server.url(""), QByteArray());
        for (const QUrl& url : {PythonDependencyManager(python).dependencyIconUrl({"python", {}}),
                                deno->dependencyIconUrl({"deno", {}})}) {
            QCOMPARE(url.scheme(), QString("qrc"));
            // QImage wants a resource path and not a URL: qrc:/dependencies/python.svg becomes
            // :/dependencies/python.svg. An SVG also needs Qt's SVG image plug-in, without which
            // the image is null.
            const QImage image(":" + url.path());
            QVERIFY2(!image.isNull(), qPrintable(url.toString()));
            QVERIFY(image.width() >= 32);
            // Something is drawn: a good part of it is not transparent.
            int opaque = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    opaque += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
            // For a 32 by 32 icon this is 1024 / 5 = 204, so at least 205 pixels must show
            // something.
            QVERIFY(opaque > image.width() * image.height() / 5);
        }
    }

    void httpAddressesAreRefused_data()
    {
        QTest::addColumn<bool>("firstPlain");
        QTest::newRow("first") << true;
        QTest::newRow("mirror") << false;
    }
    void httpAddressesAreRefused()
    {
        QFETCH(bool, firstPlain);
        const QByteArray https = server.url("");
        // Only the scheme differs, so host and port stay those of the running server and a request
        // sent there would be counted.
        QByteArray plain = https;
        plain.replace("https:", "http:");
        // In the "mirror" row the first address is a good https one. The install must still be
        // refused as a whole, and not only once the mirror is needed.
        auto m = makeManager(firstPlain ? plain : https, firstPlain ? https : plain, sha256Hex(package));
        auto* installer = m->installer({"deno", {}}).data();
        const int before = server.requests().size();
        installer->install();
        QVERIFY(waitEnded(installer));
        QCOMPARE(installer->stage(), int(AbstractDependencyInstallManager::Downloading));
        QCOMPARE(installer->stageState(), int(AbstractDependencyInstallManager::Failed));
        // The same code that InstallerDownloader gives for an address that is not https.
        QCOMPARE(installer->error().code, 9);
        QCOMPARE(QString::fromStdString(installer->error().category), QStringLiteral("GenericError"));
        // The refusal has to come before any request, to either address.
        QCOMPARE(server.requests().size(), before);
    }

    // 404 before data: the mirror's package is unpacked, found and put first on PATH.
    void fallsBackThenInstallsAndFindsDeno()
    {
        // The 404 has a body on purpose: it must not count as downloaded data, or
        // InstallerDownloader would not go on to the mirror.
        server.route(kFirstPath, [](const WwwTestServer::Request&) {
            WwwTestServer::Response r;
            r.status = 404;
            r.body = "gone";
            return r;
        });
        server.serveFile(kSecondPath, package);
        auto m = makeManager(server.url(""), server.url(""), sha256Hex(package));
        QSignalSpy depInstalled(m.data(), &AbstractDependencyManager::dependencyInstalled);
        auto* installer = m->installer({"deno", {}}).data();
        QSignalSpy progress(installer, &AbstractDependencyInstallManager::progress);
        installer->install();
        // The state alone could be that of the finished download, so the stage is part of the
        // condition.
        QVERIFY(QTest::qWaitFor([&] { return installer->stageState() != AbstractDependencyInstallManager::Running &&
                                             installer->stage() == AbstractDependencyInstallManager::Installing; },
                                30000));
        QVERIFY2(!installer->error().isError(), qPrintable(errorToText(installer->error())));
        QCOMPARE(installer->stageState(), int(AbstractDependencyInstallManager::Finished));
        // One install must be announced exactly once.
        QCOMPARE(depInstalled.size(), 1);
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last().at(0).toInt(), -1);

        QVERIFY(QFileInfo(denoFolder() + "/deno").isExecutable());
        const QStringList path = QString::fromLocal8Bit(qgetenv("PATH")).split(QDir::listSeparator());
        // First place matters: a Deno found elsewhere on PATH would otherwise win over the one
        // just installed.
        QCOMPARE(path.first(), denoFolder());
        // The packed script reports 2.7.7, which meets a minimum of 2.7 but not one of 2.8.
        QVERIFY(m->checkDependency({"deno", "2.7"}));
        QVERIFY(!m->checkDependency({"deno", "2.8"}));
        // The package is gone once installed, and its folder is the user's alone.
        QCOMPARE(QDir(downloadFolder()).entryList(QDir::Files).size(), 0);
        struct stat st = {};
        QCOMPARE(::stat(QFile::encodeName(downloadFolder()).constData(), &st), 0);
        // The mask keeps the set-id and sticky bits too, so the mode must be exactly the owner's
        // read, write and enter rights that startDownload() sets.
        QCOMPARE(st.st_mode & 07777, mode_t(0700));
    }

    void cutAfterDataDoesNotFallBack()
    {
        const QByteArray data = package;
        // The handler holds its own copy of the data, as the server lives longer than this
        // function.
        server.route(kFirstPath, [data](const WwwTestServer::Request& request) {
            WwwTestServer::Response r;
            // An attempt to resume is answered with 500, so the file cannot be completed in pieces
            // and the run has to fail.
            if (request.rangeFirst > 0) {
                r.status = 500;
                return r;
            }
            r.body = data;
            // Half of the package is sent, well past the first byte, which rules out the mirror.
            r.cutAfter = data.size() / 2;
            return r;
        });
        // The mirror would serve a good package, so a wrong fallback would show up as a successful
        // install.
        server.serveFile(kSecondPath, package);
        // An earlier test has already used the mirror's path, so only the difference counts.
        const int mirrorBefore = countRequests(kSecondPath);
        auto m = makeManager(server.url(""), server.url(""), sha256Hex(package));
        auto* installer = m->installer({"deno", {}}).data();
        installer->install();
        QVERIFY(waitEnded(installer));
        QCOMPARE(installer->stage(), int(AbstractDependencyInstallManager::Downloading));
        QCOMPARE(installer->stageState(), int(AbstractDependencyInstallManager::Failed));
        QVERIFY(installer->error().isError());
        QCOMPARE(countRequests(kSecondPath), mirrorBefore);
        // Hidden files are listed too, so that a leftover part under a hidden name is noticed.
        QCOMPARE(QDir(downloadFolder()).entryList(QDir::Files | QDir::Hidden).size(), 0);
        QVERIFY(!QFile::exists(denoFolder()));
    }

    void wrongDigestRunsNothing_data()
    {
        QTest::addColumn<bool>("empty");
        QTest::newRow("other bytes") << false;
        QTest::newRow("empty package") << true;
    }
    void wrongDigestRunsNothing()
    {
        QFETCH(bool, empty);
        server.serveFile(kFirstPath, empty ? QByteArray() : package);
        // One more byte gives a digest that fits neither the package nor an empty file, so both
        // rows must fail.
        auto m = makeManager(server.url(""), server.url(""), sha256Hex(package + "x"));
        QSignalSpy depInstalled(m.data(), &AbstractDependencyManager::dependencyInstalled);
        auto* installer = m->installer({"deno", {}}).data();
        installer->install();
        QVERIFY(waitEnded(installer));
        // The digest is checked while the stage is still Downloading, so nothing has been unpacked
        // at this point.
        QCOMPARE(installer->stage(), int(AbstractDependencyInstallManager::Downloading));
        QCOMPARE(installer->error().code, 9);
        QCOMPARE(depInstalled.size(), 0);
        QVERIFY(!QFile::exists(denoFolder()));
        QCOMPARE(QDir(downloadFolder()).entryList(QDir::Files).size(), 0);
    }

    // A package that unpacks but holds an older runtime fails the check.
    void olderRuntimeFailsTheCheck()
    {
        const QByteArray old = denoZip(dir.filePath("old"), "2.1.0");
        server.serveFile(kFirstPath, old);
        // The pin is the old package's own digest, so that check passes and the failure has to
        // come from the version.
        auto m = makeManager(server.url(""), server.url(""), sha256Hex(old));
        QSignalSpy depInstalled(m.data(), &AbstractDependencyManager::dependencyInstalled);
        auto* installer = m->installer({"deno", {}}).data();
        installer->install();
        QVERIFY(QTest::qWaitFor([&] { return installer->stage() == AbstractDependencyInstallManager::Installing &&
                                             installer->stageState() != AbstractDependencyInstallManager::Running; },
                                30000));
        QCOMPARE(installer->stageState(), int(AbstractDependencyInstallManager::Failed));
        // The source is compared as well, to tell this failure from others of the same stage.
        QCOMPARE(QString::fromStdString(installer->error().source), QStringLiteral("denodependencymanager,55"));
        QCOMPARE(depInstalled.size(), 0);
    }

    // Both addresses fail before data: the run fails; the next install downloads anew.
    void failedRunIsRetried()
    {
        const auto notFound = [](const WwwTestServer::Request&) {
            WwwTestServer::Response r;
            r.status = 404;
            return r;
        };
        // Unlike in the fallback test, both paths answer 404 here, so the mirror is tried and
        // fails too.
        server.route(kFirstPath, notFound);
        server.route(kSecondPath, notFound);
        auto m = makeManager(server.url(""), server.url(""), sha256Hex(package));
        auto* installer = m->installer({"deno", {}}).data();
        installer->install();
        QVERIFY(waitEnded(installer));
        QCOMPARE(installer->stage(), int(AbstractDependencyInstallManager::Downloading));
        QCOMPARE(installer->stageState(), int(AbstractDependencyInstallManager::Failed));
        QVERIFY(installer->error().isError());
        // Shows that the mirror's path has been asked for.
        QCOMPARE(countRequests(kSecondPath) > 0, true);

        // The new route replaces the 404, and the same installer object is started again: the
        // failed run must leave nothing behind that blocks the next one.
        server.serveFile(kFirstPath, package);
        installer->install();
        QVERIFY(QTest::qWaitFor([&] { return installer->stage() == AbstractDependencyInstallManager::Installing &&
                                             installer->stageState() != AbstractDependencyInstallManager::Running; },
                                30000));
        QCOMPARE(installer->stageState(), int(AbstractDependencyInstallManager::Finished));
        // The error of the first run must be gone after the good one.
        QVERIFY(!installer->error().isError());
    }

    // Debian's python3 is the system's: known and checked, never installed here.
    void pythonHasNoInstaller()
    {
        auto python = QSharedPointer<QtPythonManager>::create(QString(), QStringList{"python3"}, nullptr);
        PythonDependencyManager m(python);
        QVERIFY(m.isKnownDependency({"Python", {}}));
        QVERIFY(!m.isKnownDependency({"python3", {}}));
        // This needs a real python3 on the test machine: a version from 3.0 up passes here, and 99
        // is out of reach on the next line.
        QVERIFY(m.checkDependency({"python", "3.0"}));
        QVERIFY(!m.checkDependency({"python", "99"}));
        // Even an unmet minimum yields no installer.
        QVERIFY(!m.installer({"python", "99"}));
        QCOMPARE(m.dependencyIconUrl({"python", {}}), QUrl("qrc:/dependencies/python.svg"));
        QVERIFY(m.dependencyInstallHint({"python", "3.12"}).contains("Python 3.12 or newer"));
        QVERIFY(m.dependencyInstallHint({"python", {}}).contains("sudo apt install python3"));
        // A name that is not known gets no hint, though it looks like Python.
        QVERIFY(m.dependencyInstallHint({"python3", {}}).isEmpty());
    }

private:
    QString denoFolder() const { return dir.filePath("apps/Deno"); }
    QString downloadFolder() const { return dir.filePath("cache/installers"); }
    int countRequests(const QByteArray& path) const
    {
        int n = 0;
        // Counts over all requests the server lists, whichever test made them; the comparison adds
        // 1 for a match.
        for (const auto& r : server.requests())
            n += r.path == path;
        return n;
    }
    QSharedPointer<DenoDependencyManager> makeManager(const QByteArray& host, const QByteArray& mirror,
                                                      const QByteArray& sha)
    {
        DenoDependencyManager::Source source{QString::fromLatin1(host), QString::fromLatin1(mirror), sha};
        // Each call gives a new manager with its own Deno manager, while the factory and the two
        // folders are the same for all.
        return QSharedPointer<DenoDependencyManager>::create(QSharedPointer<QtDenoManager>::create(nullptr), factory,
                                                             denoFolder(), source, downloadFolder());
    }

    // Members are destroyed in reverse order, so the folder goes last, after the modules and the
    // network core that were set up on it. The plug-in loader likewise outlives the rig that uses
    // its provider.
    QTemporaryDir dir;
    QByteArray savedPath;
    QByteArray package;
    WwwTestServer server{true};
    std::unique_ptr<EntryLoader> web;
    std::unique_ptr<NetworkCoreFixture> core;
    std::unique_ptr<ModulesRig> rig;
    QSharedPointer<AbstractDownloadFactory> factory;
};

// The class with Q_OBJECT is declared in a .cpp file, so its generated .moc file has to be
// included here.
QTEST_MAIN(TestRuntimeInstaller)
#include "tst_runtimeinstaller.moc"
