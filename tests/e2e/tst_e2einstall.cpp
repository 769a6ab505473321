// `cmake --install` of the build into a temporary prefix, as a user installs
// it into a folder of their own: the layout, then the installed vlt started
// through its link in bin (a temporary HOME) downloads a file from a loopback
// server with the installed modules, writes the browsers' manifests naming
// the installed host, and the installed browserhost answers the handshake.
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "appversion.h"
#include "bhtestframes.h"
#include "e2edesktop.h"
#include "e2einstalledtree.h"
#include "e2epayload.h"
#include "e2euser.h"
#include "wwwtestserver.h"

#include <memory>

namespace {
// Upper limits in milliseconds for the install, for vlt's ready line and for the download; the
// waits end as soon as their condition holds.
constexpr int InstallRunMs = 180000;
constexpr int InstallStartMs = 120000;
constexpr int InstallDownloadMs = 120000;
} // namespace

// The install is done once in initTestCase and the slots then read the same prefix. Each slot that
// runs a program makes its own E2eUser, so no settings or downloads pass from one to the other.
class TestE2eInstall : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void layoutUnderThePrefix();
    void installedVltDownloadsWithItsOwnModules();
    void installedBrowserHostAnswersTheHandshake();

private:
    // Called without a path it ends in a slash, as in "<root>/opt/vlt/"; text that needs the bare
    // folder has to chop that off.
    QString prefix(const QString& path = QString()) const { return m_root.filePath(QStringLiteral("opt/vlt/") + path); }
    // The real home of vlt, browserhost, adminsvc and the libraries; bin holds only a link into
    // it.
    QString programDir() const { return prefix(QStringLiteral("lib/veltrane")); }

    // Deletes the installed tree when destroyed. The desktop is declared after it and so is gone
    // by then.
    QTemporaryDir m_root;
    std::unique_ptr<E2eDesktop> m_desktop;
};

void TestE2eInstall::initTestCase()
{
    QVERIFY(m_root.isValid());
    QString output;
    QVERIFY2(E2eInstalledTree::cmakeInstall(prefix(), InstallRunMs, &output), qPrintable(output));
    m_desktop = std::make_unique<E2eDesktop>();
    QVERIFY2(m_desktop->isReady(), "Xvfb and the session bus start");
}

void TestE2eInstall::layoutUnderThePrefix()
{
    // Qt returns a link's target as an absolute path, so the comparison works for a relative link
    // as well.
    QCOMPARE(QFile::symLinkTarget(prefix(QStringLiteral("bin/vlt"))), programDir() + QStringLiteral("/vlt"));
    QCOMPARE(QFileInfo(prefix(QStringLiteral("bin/vlt"))).symLinkTarget(), programDir() + QStringLiteral("/vlt"));
    QString why;
    QVERIFY2(E2eInstalledTree::holdsTheProgramFolder(programDir(), {}, &why), qPrintable(why));
    QVERIFY2(E2eInstalledTree::loadsFromItsOwnFolder(programDir(), &why), qPrintable(why));

    // The desktop's files name the programs where they are installed.
    const QString desktopEntry = QString::fromUtf8(
        E2eInstalledTree::readFile(prefix(QStringLiteral("share/applications/org.veltrane.Veltrane.desktop"))));
    // The line breaks on both sides make this match a whole line, not part of a longer one.
    // chopped(1) removes the slash that prefix() ends with, and arg() fills only %1, leaving %u as
    // it is.
    QVERIFY2(desktopEntry.contains(QStringLiteral("\nExec=%1/bin/vlt %u\n").arg(prefix().chopped(1))),
             qPrintable(desktopEntry));
    QVERIFY(desktopEntry.contains(QStringLiteral("\nIcon=veltrane\n")));
    const QString unit =
        QString::fromUtf8(E2eInstalledTree::readFile(prefix(QStringLiteral("lib/systemd/system/veltrane-adminsvc.service"))));
    QVERIFY2(unit.contains(QStringLiteral("\nExecStart=%1/adminsvc\n").arg(programDir())), qPrintable(unit));
    for (const char* file : {"share/metainfo/org.veltrane.Veltrane.metainfo.xml",
                             "share/icons/hicolor/16x16/apps/veltrane.png",
                             "share/icons/hicolor/32x32/apps/veltrane.png",
                             "share/icons/hicolor/64x64/apps/veltrane.png", "share/man/man1/vlt.1",
                             "share/doc/veltrane/copyright"})
        QVERIFY2(QFileInfo(prefix(QLatin1String(file))).isFile(), file);
    // Nothing else but these folders: no test or benchmark went along.
    QCOMPARE(QDir(prefix()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), (QStringList{"bin", "lib", "share"}));
    // entryList sorts by name, so the expected lists here must be in alphabetical order. Hidden
    // files are not listed and would go unnoticed.
    QCOMPARE(QDir(prefix(QStringLiteral("bin"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{"vlt"});
    QCOMPARE(QDir(prefix(QStringLiteral("lib"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             (QStringList{"systemd", "veltrane"}));
}

void TestE2eInstall::installedVltDownloadsWithItsOwnModules()
{
    E2eUser user(*m_desktop);
    // Must come before the first run or start, so that every launch below goes through the
    // installed link.
    user.useVlt(prefix(QStringLiteral("bin/vlt")));
    // vlt writes its host's manifest into the browser profiles that exist.
    const QString profile = user.path(QStringLiteral("config/chromium"));
    // The profile folder has to exist before vlt starts, or there is nothing for it to write the
    // manifest into.
    QVERIFY(QDir().mkpath(profile));
    WwwTestServer www;
    // 3 << 20 is 3 MiB, or 3145728 bytes.
    const QByteArray payload = e2ePayload(3 << 20, 11);
    www.serveFile("/installed.bin", payload);
    const QString url = QString::fromLatin1(www.url("/installed.bin"));

    const E2eUser::Run version = user.run({QStringLiteral("--version")}, 30000);
    QCOMPARE(version.exitCode, 0);
    QCOMPARE(version.out.trimmed(), QByteArray("Veltrane ") + appVersionString().toLatin1());

    auto vlt = user.start({QStringLiteral("--hidden")});
    QVERIFY2(user.waitUntilReady(1, InstallStartMs), qPrintable(user.logTail()));
    // A second, short-lived vlt passes the link to the hidden one already running; exit code 0
    // says it was accepted, not that the download is done.
    const E2eUser::Run handOver = user.run({QStringLiteral("-s"), url}, 60000);
    QVERIFY2(handOver.exitCode == 0, handOver.err.constData());
    QTRY_VERIFY2_WITH_TIMEOUT(user.downloadOf(url).completed(), qPrintable(user.logTail()), InstallDownloadMs);
    // A completed row says nothing about the content, so the file is compared with the bytes
    // served.
    QVERIFY(e2eFileHolds(user.downloadsDir() + QStringLiteral("/installed.bin"), payload));

    // The modules and libraries of the running vlt are the installed ones.
    const QStringList mapped = E2eInstalledTree::mappedLibraries(vlt->processId());
    for (const QString& library : {QStringLiteral("libdownloadsweb.so"), QStringLiteral("libomxshared.so"),
                                   QStringLiteral("liblogger.so")})
        QVERIFY2(mapped.contains(programDir() + QLatin1Char('/') + library), qPrintable(mapped.join('\n')));
    // Its crash reporter is found beside it.
    QVERIFY2(user.logLines().filter(QStringLiteral("crash reporter is not installed")).isEmpty(),
             qPrintable(user.logTail()));

    const QString manifestPath = profile + QStringLiteral("/NativeMessagingHosts/org.veltrane.browserhost.json");
    // The ready line does not promise that the manifest is written, hence the wait.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(manifestPath), 30000);
    const QJsonObject manifest = QJsonDocument::fromJson(E2eInstalledTree::readFile(manifestPath)).object();
    // The manifest names the host in the program folder, as bin has no link for it.
    QCOMPARE(manifest.value("path").toString(), programDir() + QStringLiteral("/browserhost"));
    // So does the entry of the "vlt" links it writes, with an icon the prefix has.
    const QString entry = QString::fromUtf8(E2eInstalledTree::readFile(user.path(QStringLiteral("data/applications/Veltrane6_vlt.desktop"))));
    QVERIFY2(entry.contains(QStringLiteral("\nExec=\"%1/vlt\" %u\n").arg(programDir())), qPrintable(entry));
    // Takes whatever icon name the entry gives and looks for that name's 64x64 image in the
    // prefix, so the test does not fix the name itself.
    const QRegularExpressionMatch icon = QRegularExpression(QStringLiteral("\nIcon=([^\n]+)\n")).match(entry);
    QVERIFY2(icon.hasMatch(), qPrintable(entry));
    QVERIFY2(QFileInfo(prefix(QStringLiteral("share/icons/hicolor/64x64/apps/%1.png").arg(icon.captured(1)))).isFile(),
             qPrintable(icon.captured(1)));
    QVERIFY2(e2eTerminate(*vlt), qPrintable(user.logTail()));
}

void TestE2eInstall::installedBrowserHostAnswersTheHandshake()
{
    E2eUser user(*m_desktop);
    QProcess host;
    host.setProcessEnvironment(user.environment());
    // Chromium passes the calling extension's origin as the first argument of a native messaging
    // host; the test does the same.
    host.start(programDir() + QStringLiteral("/browserhost"),
               {QStringLiteral("chrome-extension://ciimekoieblapanbaadoegaochflphcp/")});
    QVERIFY(host.waitForStarted(10000));
    host.write(bhBinaryFrame(R"({"id":"h","type":"handshake","isRequest":true,"handshake":{"api_version":"2"}})"));
    QByteArray answer;
    // Output may arrive in pieces, so it is gathered until one frame is whole: a 4-byte length,
    // low byte first, then the JSON. Bytes 0x2C 0x01 give 44 + 256 = 300, so 304 bytes are needed.
    // The size test comes first because indexing a shorter array is invalid. Only the two low
    // bytes are read, which covers answers up to 65535 bytes.
    const auto whole = [&] {
        answer += host.readAllStandardOutput();
        return answer.size() >= 4 && answer.size() >= 4 + qsizetype(quint8(answer[0]) | quint8(answer[1]) << 8);
    };
    QVERIFY2(QTest::qWaitFor(whole, 10000), answer.constData());
    // mid(4) skips the length and leaves the JSON.
    const QJsonObject message = QJsonDocument::fromJson(answer.mid(4)).object();
    QCOMPARE(message.value("type").toString(), QStringLiteral("handshake"));
    // A missing "error" field also reads as an empty string, so both forms of success pass.
    QCOMPARE(message.value("error").toString(), QString());
    QCOMPARE(message.value("version").toString(), appVersionString());
    // The end of its input is the host's signal to quit; it must then leave by itself with code 0.
    host.closeWriteChannel();
    QVERIFY(host.waitForFinished(10000));
    QCOMPARE(host.exitCode(), 0);
}

QTEST_MAIN(TestE2eInstall)
#include "tst_e2einstall.moc"
