#include <QImage>
#include <QStandardPaths>
#include <QtTest>

#include "e2eaccessibility.h"
#include "e2ehand.h"
#include "e2edesktop.h"
#include "e2euser.h"
#include "testpluginpackages.h"
#include "testpluginsigning.h"
#include "wwwtestserver.h"
#include "testrequiredtools.h"

#include <memory>

namespace {

constexpr int AddonsStartMs = 120000;
constexpr int AddonsUiMs = 20000;

const QString AddonUuid = QStringLiteral("5b1e2c7a-9d40-4f3e-8a61-c2d7f0e4b913");
const QString AddonName = QStringLiteral("E2E Grabber");
// Signed, with an update on the loopback HTTPS server.
const QString UpdatedUuid = QStringLiteral("0c9d3e55-71a2-4b8e-9f06-3d5a1b2e7c48");
const QString UpdatedName = QStringLiteral("E2E Refresher");
// Signed, in a package the user picks in the page's file dialog.
const QString PackedUuid = QStringLiteral("9a4f6b21-3c8e-4d75-b0e2-58c1d7a39f60");
const QString PackedName = QStringLiteral("E2E Packed");
const QString PackedFile = QStringLiteral("packed-3.0.vlx");
// Two manifest.json entries: the second asks for more than the first shows.
const QString TwiceUuid = QStringLiteral("7d2e9a41-6b3c-4f58-a0d7-91c4e5b28f36");
const QString TwiceFile = QStringLiteral("twice-1.0.vlx");
// Installed, but needs a Deno this machine has not: nothing can install one.
const QString DenoUuid = QStringLiteral("e41b7c93-0a5d-4c2f-b8e6-7d9f13a2c605");
const QString DenoName = QStringLiteral("E2E Needs Deno");
const QString DenoNeeded = QStringLiteral(
    "deno 2.1 or higher is required: install Deno 2.1 or newer from https://deno.com/ so that the \"deno\" "
    "command is on your PATH (or unpack it into %1), then restart Veltrane.");

bool writeAddonFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray signedAddonManifest(const QString& uuid, const QString& name, const QString& version,
                               const QByteArray& updateUrl)
{
    return QJsonDocument(QJsonObject{{"uuid", uuid},
                                     {"name", name},
                                     {"version", version},
                                     {"description", "Signed by its maker."},
                                     {"updateUrl", QString::fromLatin1(updateUrl)},
                                     {"mediaParser", true},
                                     {"scripts", QJsonArray{"parser.js"}}})
        .toJson();
}

// A plug-in folder as its author signs it with the test key.
bool writeSignedAddon(const QString& folder, const QString& uuid, const QString& name, const QString& version,
                      const QByteArray& updateUrl, const QString& privateKey)
{
    return writeAddonFile(folder + QStringLiteral("/manifest.json"),
                          signedAddonManifest(uuid, name, version, updateUrl)) &&
           writeAddonFile(folder + QStringLiteral("/parser.js"),
                          "var msParser = {isSupportedSource: function (url) { return false; }};\n") &&
           TestPluginSigning::signFolder(folder, privateKey);
}

} // namespace

// The add-ons page of a user's vlt, reached from the main menu as a mouse and
// a screen reader reach it: an add-on installed earlier is listed with its
// version, and removing it from its menu deletes its folder; "Check for
// updates" fetches a signed add-on's newer package and its version changes;
// a signed package picked in the page's file dialog is installed and listed.
class TestE2eAddonsPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void installedAddonIsListedAndRemoved();
    void addonMissingDenoShowsItsIconAndWhatToInstall();
    void checkForUpdatesChangesTheVersion();
    void signedPackageInstalledFromThePage();
    void packageWithTwoManifestsIsRefused();

private:
    QStringList names() const { return m_a11y->namesOf(m_vlt->processId()); }
    bool openAddonsMenuItem(const QString& item) const;

    std::unique_ptr<E2eDesktop> m_desktop;
    std::unique_ptr<E2eUser> m_user;
    std::unique_ptr<QProcess> m_vlt;
    std::unique_ptr<E2eAccessibility> m_a11y;
    std::unique_ptr<E2eHand> m_hand;
    QString m_artifacts;
    QString m_addonFolder;
    QString m_updatedFolder;
    std::unique_ptr<WwwTestServer> m_updates;
};

bool TestE2eAddonsPage::openAddonsMenuItem(const QString& item) const
{
    // A busy machine may drop a click into a menu still opening: the user clicks again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (m_hand->clickOn(QStringLiteral("Add-ons menu"), QString()) &&
            m_hand->clickOn(item, QStringLiteral("menu item")))
            return true;
    }
    m_hand->shot(QStringLiteral("addons-menu-not-opened"));
    return false;
}

void TestE2eAddonsPage::initTestCase()
{
    QVERIFY2(QFileInfo(E2eUser::vltProgram()).isExecutable(), qPrintable(E2eUser::vltProgram()));
    TEST_REQUIRE(testMissingTools({QStringLiteral("xdotool")}));
    m_artifacts = qEnvironmentVariable("VLT_E2E_ARTIFACTS", QDir::tempPath());
    QDir().mkpath(m_artifacts);
    m_desktop = std::make_unique<E2eDesktop>();
    QVERIFY2(m_desktop->isReady(), "Xvfb and the session bus start");
    m_user = std::make_unique<E2eUser>(*m_desktop);
    // An add-on folder as an earlier installation left it.
    m_addonFolder = m_user->dataDir() + QStringLiteral("/plugins/") + AddonUuid;
    const QByteArray manifest = QJsonDocument(QJsonObject{{"uuid", AddonUuid},
                                                          {"name", AddonName},
                                                          {"version", "2.4"},
                                                          {"description", "Takes videos from test pages."},
                                                          {"mediaParser", true},
                                                          {"scripts", QJsonArray{"parser.js"}}})
                                    .toJson();
    QVERIFY(writeAddonFile(m_addonFolder + QStringLiteral("/manifest.json"), manifest));
    QVERIFY(writeAddonFile(m_addonFolder + QStringLiteral("/parser.js"),
                           "var msParser = {isSupportedSource: function (url) { return false; }};\n"));
    const QString denoFolder = m_user->dataDir() + QStringLiteral("/plugins/") + DenoUuid;
    const QByteArray needsDeno =
        QJsonDocument(QJsonObject{{"uuid", DenoUuid},
                                  {"name", DenoName},
                                  {"version", "0.9"},
                                  {"description", "Runs its parser in Deno."},
                                  {"mediaParser", true},
                                  {"dependencies", QJsonObject{{"deno", QJsonObject{{"minVersion", "2.1"}}}}},
                                  {"scripts", QJsonArray{"parser.js"}}})
            .toJson();
    QVERIFY(writeAddonFile(denoFolder + QStringLiteral("/manifest.json"), needsDeno));
    QVERIFY(writeAddonFile(denoFolder + QStringLiteral("/parser.js"),
                           "var msParser = {isSupportedSource: function (url) { return false; }};\n"));
    QVERIFY(m_user->storeIniValue(QStringLiteral("uiVersion"), QStringLiteral("1")));

    // Signed add-ons checked against a key of the test's, named in settings.ini.
    const QString keys = m_user->path(QStringLiteral("keys"));
    QVERIFY(QDir().mkpath(keys));
    const QString privateKey = keys + QStringLiteral("/private.pem");
    QVERIFY(TestPluginSigning::makeRsaKey(privateKey));
    const QString publicKey = keys + QStringLiteral("/public.pem");
    QVERIFY(writeAddonFile(publicKey, TestPluginSigning::publicKeyOf(privateKey)));
    QVERIFY(m_user->storeIniValue(QStringLiteral("pluginsSigningPublicKeyFile"), publicKey));
    // Only the user's "Check for updates" updates here, not the automatic daily check.
    QVERIFY(m_user->storeSettings({{QStringLiteral("UpdatePluginsAutomatically"), QStringLiteral("0")}}));

    m_updates = std::make_unique<WwwTestServer>(true);
    const QByteArray updateUrl = m_updates->url("/refresher/update.json");
    m_updatedFolder = m_user->dataDir() + QStringLiteral("/plugins/") + UpdatedUuid;
    QVERIFY(writeSignedAddon(m_updatedFolder, UpdatedUuid, UpdatedName, QStringLiteral("1.0"), updateUrl, privateKey));
    const QString packageFolder = m_user->path(QStringLiteral("package"));
    QVERIFY(writeSignedAddon(packageFolder, UpdatedUuid, UpdatedName, QStringLiteral("1.1"), updateUrl, privateKey));
    const QString package = m_user->path(QStringLiteral("refresher-1.1.vlx"));
    QVERIFY(TestPluginPackages::zipFolder(package, packageFolder));
    QFile packageFile(package);
    QVERIFY(packageFile.open(QIODevice::ReadOnly));
    m_updates->serveFile("/refresher/1.1.vlx", packageFile.readAll());
    m_updates->serveFile("/refresher/update.json",
                         QJsonDocument(QJsonObject{{"version", "1.1"},
                                                   {"distributiveUrl",
                                                    QString::fromLatin1(m_updates->url("/refresher/1.1.vlx"))}})
                             .toJson());

    // A package the user downloaded; the page's file dialog starts in its folder.
    const QString offered = m_user->path(QStringLiteral("Offered"));
    const QString packedFolder = m_user->path(QStringLiteral("packed"));
    QVERIFY(writeSignedAddon(packedFolder, PackedUuid, PackedName, QStringLiteral("3.0"), updateUrl, privateKey));
    QVERIFY(QDir().mkpath(offered));
    QVERIFY(TestPluginPackages::zipFolder(offered + QLatin1Char('/') + PackedFile, packedFolder));
    QVERIFY(TestPluginPackages::writeZip(
        offered + QLatin1Char('/') + TwiceFile,
        {{QStringLiteral("manifest.json"), TestPluginPackages::manifest(TwiceUuid)},
         {QStringLiteral("parser.js"), "var msParser = {};\n"},
         {QStringLiteral("manifest.json"),
          TestPluginPackages::manifest(TwiceUuid, QStringLiteral("1.0"), "\"permissions\": [\"launchPython\"]")}}));
    QVERIFY(m_user->storeIniValue(QStringLiteral("pluginsDistribsPath"), offered));
    m_user->setEnv(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    m_vlt = m_user->start({});
    QVERIFY2(m_user->waitUntilReady(1, AddonsStartMs), qPrintable(m_user->logTail()));
    m_a11y = std::make_unique<E2eAccessibility>(m_desktop->busAddress());
    m_hand = std::make_unique<E2eHand>(*m_desktop, *m_a11y, [this] { return m_vlt ? m_vlt->processId() : 0; },
                                       m_artifacts, AddonsUiMs);
    QVERIFY2(m_a11y->isConnected(), "the session bus starts the accessibility bus");
}

void TestE2eAddonsPage::cleanupTestCase()
{
    if (m_vlt)
        e2eTerminate(*m_vlt);
}

void TestE2eAddonsPage::installedAddonIsListedAndRemoved()
{
    // A busy machine may drop a click into a menu still opening: the user clicks again.
    bool opened = false;
    for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
        if (!names().contains(QStringLiteral("Add-ons...")))
            QVERIFY2(m_hand->press(QStringLiteral("Main menu"), QStringLiteral("push button")),
                     qPrintable(names().join(" | ")));
        QVERIFY2(m_hand->clickOn(QStringLiteral("Add-ons..."), QStringLiteral("menu item")),
                 qPrintable(names().join(" | ")));
        opened = QTest::qWaitFor([&] { return names().contains(AddonName); }, AddonsUiMs / 2);
    }
    if (!opened)
        m_hand->shot(QStringLiteral("addons-not-opened"));
    QVERIFY2(opened, qPrintable(names().join(QLatin1String(" | ")) + "\n" + m_user->logTail()));
    QVERIFY2(names().contains(QStringLiteral("2.4")), qPrintable(names().join(" | ")));
    QVERIFY(!m_hand->shot(QStringLiteral("addons-page-listed")).isEmpty());

    QVERIFY2(m_hand->clickOn(AddonName + QStringLiteral(" menu"), QString()), qPrintable(names().join(" | ")));
    QVERIFY2(m_hand->clickOn(QStringLiteral("Remove"), QStringLiteral("menu item")), qPrintable(names().join(" | ")));
    QVERIFY2(QTest::qWaitFor([&] { return names().contains(QStringLiteral("OK to remove?")); }, AddonsUiMs),
             qPrintable(names().join(" | ")));
    QVERIFY(!m_hand->shot(QStringLiteral("addons-remove-question")).isEmpty());
    // Return takes the dialog's OK, as the keyboard's user answers it.
    QProcess key;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_desktop->display());
    key.setProcessEnvironment(env);
    key.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    QVERIFY(key.waitForFinished(10000) && key.exitCode() == 0);
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(m_addonFolder), AddonsUiMs);
    QTRY_VERIFY_WITH_TIMEOUT(!names().contains(AddonName), AddonsUiMs);
    QVERIFY(!m_hand->shot(QStringLiteral("addons-page-removed")).isEmpty());
}

void TestE2eAddonsPage::addonMissingDenoShowsItsIconAndWhatToInstall()
{
    QVERIFY2(QTest::qWaitFor([&] { return names().contains(DenoName); }, AddonsUiMs),
             qPrintable(names().join(" | ")));
    // The folder the page names for an unpacked Deno is the user's own.
    const QStringList said = names().filter(QStringLiteral("deno 2.1 or higher is required"));
    QCOMPARE(said.size(), 1);
    const qsizetype into = said.first().indexOf(QLatin1String("unpack it into "));
    QVERIFY2(into > 0, qPrintable(said.first()));
    const QString folder = said.first().mid(into + 15).section(QLatin1Char(')'), 0, 0);
    QVERIFY2(folder.startsWith(QDir::cleanPath(m_user->path(QStringLiteral(".")))), qPrintable(folder));
    QCOMPARE(said.first(), DenoNeeded.arg(folder));

    // The runtime's icon stands just left of that text: Deno's dark round mark.
    const QRect text = m_a11y->extentsOf(m_vlt->processId(), said.first(), QStringLiteral("label"));
    QVERIFY2(!text.isEmpty(), qPrintable(said.first()));
    const QString shot = m_hand->shot(QStringLiteral("addons-page-missing-deno"));
    QVERIFY(!shot.isEmpty());
    const QImage screen(shot);
    QVERIFY(!screen.isNull());
    const QRect beside = QRect(text.left() - 40, text.top() - 12, 40, text.height() + 24).intersected(screen.rect());
    int dark = 0;
    for (int y = beside.top(); y <= beside.bottom(); ++y)
        for (int x = beside.left(); x <= beside.right(); ++x) {
            const QRgb p = screen.pixel(x, y);
            dark += qAbs(qRed(p) - 0x1d) < 12 && qAbs(qGreen(p) - 0x1f) < 12 && qAbs(qBlue(p) - 0x20) < 12 ? 1 : 0;
        }
    QVERIFY2(dark > 100, qPrintable(QStringLiteral("%1 dark pixels beside %2").arg(dark).arg(shot)));
}

void TestE2eAddonsPage::checkForUpdatesChangesTheVersion()
{
    // The page is still open after the removal.
    QVERIFY2(QTest::qWaitFor([&] { return names().contains(UpdatedName); }, AddonsUiMs),
             qPrintable(names().join(" | ")));
    QVERIFY2(names().contains(QStringLiteral("1.0")), qPrintable(names().join(" | ")));
    QVERIFY2(openAddonsMenuItem(QStringLiteral("Check for updates")), qPrintable(names().join(" | ")));

    // The first check stops at the host's unknown key and asks whether to trust it;
    // the user accepts and checks again.
    const QString accept = QStringLiteral("Accept the risk and continue");
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     const QStringList now = names();
                     return now.contains(accept) && now.contains(QStringLiteral("Unknown host key"));
                 },
                 AddonsUiMs),
             qPrintable(names().join(" | ") + "\n" + m_user->logTail()));
    QVERIFY(!m_hand->shot(QStringLiteral("addons-host-key-question")).isEmpty());
    QVERIFY(m_hand->clickOn(accept, QStringLiteral("push button")));
    QVERIFY2(openAddonsMenuItem(QStringLiteral("Check for updates")), qPrintable(names().join(" | ")));
    // The update's server answers on this thread, between two looks at the
    // page, and each look walks the window's accessible tree, which takes long
    // on a loaded machine: the wait for the fetch and the install reads the
    // installed files instead, and only then the page.
    const auto installedVersion = [&] {
        QFile installed(m_updatedFolder + QStringLiteral("/manifest.json"));
        return installed.open(QIODevice::ReadOnly)
                   ? QJsonDocument::fromJson(installed.readAll()).object().value("version").toString()
                   : QString();
    };
    const bool installedSoon = QTest::qWaitFor([&] { return installedVersion() == QLatin1String("1.1"); }, AddonsUiMs);
    const bool updatedSoon = installedSoon && QTest::qWaitFor([&] { return names().contains(QStringLiteral("1.1")); }, AddonsUiMs);
    // In full: a failure's own message is cut short before the log.
    if (!updatedSoon)
        qWarning().noquote() << "installed" << installedVersion() << names().join(" | ") << "\n" << m_user->logTail(200);
    QVERIFY(updatedSoon);
    QVERIFY(!names().contains(QStringLiteral("1.0")));
    QVERIFY(!m_hand->shot(QStringLiteral("addons-page-updated")).isEmpty());

    // The update replaced the installed folder with the package's files.
    QFile manifest(m_updatedFolder + QStringLiteral("/manifest.json"));
    QVERIFY(manifest.open(QIODevice::ReadOnly));
    QCOMPARE(QJsonDocument::fromJson(manifest.readAll()).object().value("version").toString(), QStringLiteral("1.1"));
    QVERIFY(QFileInfo::exists(m_updatedFolder + QStringLiteral("/signature.dat")));
    const QStringList fetched = [&] {
        QStringList paths;
        for (const WwwTestServer::Request& r : m_updates->requests())
            paths << QString::fromLatin1(r.method + ' ' + r.path);
        return paths;
    }();
    QVERIFY2(fetched.contains(QStringLiteral("GET /refresher/1.1.vlx")), qPrintable(fetched.join(", ")));
}

void TestE2eAddonsPage::signedPackageInstalledFromThePage()
{
    // The dialog opens in "pluginsDistribsPath"; the user picks the package and installs it.
    QVERIFY2(openAddonsMenuItem(QStringLiteral("Install add-on from file...")), qPrintable(names().join(" | ")));
    QVERIFY2(m_hand->clickOn(PackedFile, QString()), qPrintable(names().join(" | ")));
    QVERIFY(!m_hand->shot(QStringLiteral("addons-file-dialog")).isEmpty());
    QVERIFY2(m_hand->clickOn(QStringLiteral("Install"), QStringLiteral("push button")),
             qPrintable(names().join(" | ")));

    const QString installed = m_user->dataDir() + QStringLiteral("/plugins/") + PackedUuid;
    QVERIFY2(QTest::qWaitFor([&] { return names().contains(PackedName); }, AddonsUiMs),
             qPrintable(names().join(" | ") + "\n" + m_user->logTail()));
    QVERIFY2(names().contains(QStringLiteral("3.0")), qPrintable(names().join(" | ")));
    QVERIFY(!m_hand->shot(QStringLiteral("addons-page-installed")).isEmpty());
    QVERIFY(QFileInfo::exists(installed + QStringLiteral("/manifest.json")));
    QVERIFY(QFileInfo::exists(installed + QStringLiteral("/signature.dat")));
}

void TestE2eAddonsPage::packageWithTwoManifestsIsRefused()
{
    QVERIFY2(openAddonsMenuItem(QStringLiteral("Install add-on from file...")), qPrintable(names().join(" | ")));
    QVERIFY2(m_hand->clickOn(TwiceFile, QString()), qPrintable(names().join(" | ")));
    QVERIFY2(m_hand->clickOn(QStringLiteral("Install"), QStringLiteral("push button")),
             qPrintable(names().join(" | ")));
    const bool refused =
        QTest::qWaitFor([&] { return names().contains(QStringLiteral("Failed to install add-on")); }, AddonsUiMs);
    QVERIFY(!m_hand->shot(QStringLiteral("addons-two-manifests-refused")).isEmpty());
    QVERIFY2(refused, qPrintable(names().join(" | ") + "\n" + m_user->logTail()));
    // Nothing of it was installed, and no permission question came first.
    QVERIFY(!QFileInfo::exists(m_user->dataDir() + QStringLiteral("/plugins/") + TwiceUuid));
    QVERIFY2(!names().contains(QStringLiteral("Warning!")), qPrintable(names().join(" | ")));
}

QTEST_MAIN(TestE2eAddonsPage)
#include "tst_e2eaddonspage.moc"
