#include <QtTest>

#include "e2eaccessibility.h"
#include "e2eaddonspage.h"
#include "e2edesktop.h"
#include "e2ehand.h"
#include "e2enginx.h"
#include "e2epayload.h"
#include "e2erequiredtools.h"
#include "e2euser.h"
#include "testpluginpackages.h"
#include "testrequiredtools.h"

#include <memory>

namespace {

constexpr int LargeAddonUiMs = 20000;
constexpr int LargeAddonEntries = 20000;
const QString LargeAddonUuid = QStringLiteral("3e7a91c4-5d20-4b6f-8e13-a9c04d7f2b58");
const QString LargeAddonFile = QStringLiteral("many-1.0.vlx");

bool largeAddonWrite(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// A package of 20,000 entries installed from the add-ons page of a user's vlt
// while a throttled nginx download runs: the download's file keeps growing
// while the package unpacks (read at the unpack's start, in its middle and
// before its end), the add-on is listed and its files are in place, and the
// download completes whole.
class TestE2eLargeAddonInstall : public QObject
{
    Q_OBJECT
private slots:
    void largePackageInstallsBesideADownload();
};

void TestE2eLargeAddonInstall::largePackageInstallsBesideADownload()
{
    E2E_REQUIRE(E2eNginx::missing());
    TEST_REQUIRE(testMissingTools({QStringLiteral("xdotool")}));
    E2eDesktop desktop;
    QVERIFY2(desktop.isReady(), "Xvfb and the session bus start");
    QTemporaryDir root;
    // 512 KiB/s a connection (vlt opens a few) for 64 MiB: it runs before, during and after the install.
    const QByteArray payload = e2ePayload(64 << 20, 11);
    QVERIFY(largeAddonWrite(root.filePath("slow/big.bin"), payload));
    E2eNginx nginx(root.path());
    nginx.addThrottled("/slow/", 512 << 10);
    QVERIFY2(nginx.start(), qPrintable(nginx.errorString()));

    E2eUser user(desktop);
    const QString offered = user.path(QStringLiteral("Offered"));
    QVERIFY(QDir().mkpath(offered));
    QVERIFY(TestPluginPackages::writeManyFilesZip(offered + QLatin1Char('/') + LargeAddonFile, LargeAddonUuid,
                                                  LargeAddonEntries));
    QVERIFY(user.storeIniValue(QStringLiteral("pluginsDistribsPath"), offered));
    QVERIFY(user.storeIniValue(QStringLiteral("uiVersion"), QStringLiteral("1")));
    user.setEnv(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    auto vlt = user.start({});
    QVERIFY2(user.waitUntilReady(1, 120000), qPrintable(user.logTail()));
    E2eAccessibility a11y(desktop.busAddress());
    QVERIFY2(a11y.isConnected(), "the session bus starts the accessibility bus");
    const QString artifacts = qEnvironmentVariable("VLT_E2E_ARTIFACTS", QDir::tempPath());
    QDir().mkpath(artifacts);
    E2eHand hand(desktop, a11y, [&] { return vlt->processId(); }, artifacts, LargeAddonUiMs);
    const auto names = [&] { return a11y.namesOf(vlt->processId()); };

    // Main menu, "Add-ons...": no add-on yet, so the page offers its button.
    E2eAddonsPage page(hand, names);
    QVERIFY2(page.open() && page.pickPackage(LargeAddonFile), qPrintable(page.why() + "\n" + user.logTail()));
    QVERIFY(!hand.shot(QStringLiteral("large-addon-file-dialog")).isEmpty());
    const QString installed = user.dataDir() + QStringLiteral("/plugins/") + LargeAddonUuid;
    const QString staging = installed + QStringLiteral(".tmp");
    // A download started meanwhile, running when the user clicks "Install".
    const QString big = QString::fromLatin1(nginx.url("/slow/big.bin"));
    const E2eUser::Run add = user.run({QStringLiteral("-s"), big}, 60000);
    QVERIFY2(add.ended && add.exitCode == 0, add.err.constData());
    const QString partial = user.downloadsDir() + QStringLiteral("/big.bin.vltdownload");
    QTRY_VERIFY2_WITH_TIMEOUT(e2eLandedBytes(partial, payload) > 0, qPrintable(user.logTail()), 60000);
    QVERIFY2(page.clickInstall(), qPrintable(page.why()));

    // The unpack's folder, beside the add-on's: it is there from the first entry to the last.
    const auto unpacking = [&] { return QFileInfo::exists(staging) && !QFileInfo::exists(installed); };
    QTRY_VERIFY2_WITH_TIMEOUT(QFileInfo::exists(staging), qPrintable(user.logTail()), 60000);
    QList<qint64> landed{e2eLandedBytes(partial, payload)};
    QVERIFY2(unpacking(), "the first size was read while the package unpacked");
    for (int sample = 0; sample < 2; ++sample) {
        QTRY_VERIFY2_WITH_TIMEOUT(e2eLandedBytes(partial, payload) > landed.last() || !unpacking(),
                                  qPrintable(user.logTail()), 60000);
        landed << e2eLandedBytes(partial, payload);
        QVERIFY2(unpacking(), qPrintable(QStringLiteral("the download grew while the package unpacked: %1 then %2")
                                             .arg(landed.at(sample))
                                             .arg(landed.last())));
    }
    QVERIFY2(landed.at(0) < landed.at(1) && landed.at(1) < landed.at(2), "each size larger than the last");
    qInfo() << "landed while the package unpacked:" << landed;

    // Installed: listed on the page with its version, every file in its folder.
    QVERIFY2(QTest::qWaitFor([&] { return names().contains("Test " + LargeAddonUuid); }, 60000),
             qPrintable(names().join(" | ") + "\n" + user.logTail()));
    QVERIFY2(names().contains(QStringLiteral("1.0")), qPrintable(names().join(" | ")));
    QVERIFY(!hand.shot(QStringLiteral("large-addon-installed")).isEmpty());
    QVERIFY(!QFileInfo::exists(staging));
    QCOMPARE(QDir(installed + QStringLiteral("/lib")).entryList(QDir::Files).size(), LargeAddonEntries);
    QVERIFY(QFileInfo::exists(installed + QStringLiteral("/manifest.json")));

    QTRY_VERIFY2_WITH_TIMEOUT(user.downloadOf(big).completed(), qPrintable(user.logTail()), 120000);
    QVERIFY(e2eFileHolds(user.downloadsDir() + QStringLiteral("/big.bin"), payload));
    QVERIFY(e2eTerminate(*vlt));
}

QTEST_MAIN(TestE2eLargeAddonInstall)
#include "tst_e2elargeaddoninstall.moc"
