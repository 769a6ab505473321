// The Debian package and the signed installer that scripts/package.sh makes of
// this build, signed with a test key, as a user and an administrator meet
// them: the package's fields and layout, apt's resolution of its install, its
// vlt run from an extracted copy, lintian's verdict; then the update road:
// version N of an installation finds version N+1 (the same build stamped
// again) at the loopback update service, downloads, checks and installs it and
// starts again as N+1, once for an installation its user may write (the
// installer runs directly) and once for one that only root may write, through
// the admin service that the package's unit starts. Nothing outside temporary
// folders changes: the service's socket folder lies in a mount namespace of
// the test's with a tmpfs over /run.
#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include "appversion.h"
#include "e2edesktop.h"
#include "e2einstalledtree.h"
#include "e2emountnamespace.h"
#include "e2epayload.h"
#include "e2erequiredtools.h"
#include "e2euser.h"
#include "qt/admintasksprocessor/admintasksserverpath.h"
#include "wwwtestserver.h"

#include <csignal>
#include <memory>
#include <sys/stat.h>

namespace {
constexpr int PackageRunMs = 300000;
constexpr int PackageStartMs = 120000;
constexpr int PackageDownloadMs = 120000;
// The first automatic check comes a minute after the start; then the download,
// the checks, the install and the second start.
constexpr int PackageUpdateMs = 240000;
// Other users' ids: CI runs as root, and root may write everything.
constexpr uint WritingUser = 42420;
constexpr uint ReadingUser = 42421;

QString nextVersion(const QString& version)
{
    QStringList parts = version.split(QLatin1Char('.'));
    parts.last() = QString::number(parts.last().toInt() + 1);
    return parts.join(QLatin1Char('.'));
}

ino_t packageInodeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

} // namespace

class TestE2ePackage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void packageNamesItsDependenciesAndLayout();
    void aptResolvesItsInstall();
    void aptInstallsUpdatesAndPurgesItCleanly();
    void extractedPackageDownloads();
    void lintianFindsNothingUnexplained();
    void userWritableInstallationUpdatesItself();
    void serviceUpdatesAnInstallationItsUserCannotWrite();

private:
    QString path(const QString& name) const { return m_folder.filePath(name); }
    // The extracted package N, owned by root: what `dpkg -i` would have put under /.
    QString extracted(const QString& name = QString()) const { return path(QStringLiteral("root/") + name); }
    // A user of an installed vlt who checks for updates at the loopback service.
    void prepareUser(E2eUser& user, const QString& vlt, uint uid, const E2eMountNamespace& ns);
    // vlt started, then the update found, installed and vlt started again as N+1.
    void updateRoad(E2eUser& user, const QString& programDir);

    QTemporaryDir m_folder;
    QString m_version;
    QString m_next;
    QString m_deb;
    QString m_setup;
    QString m_nextSetup;
    WwwTestServer m_service;
    std::unique_ptr<E2eDesktop> m_desktop;
};

void TestE2ePackage::initTestCase()
{
    QVERIFY(m_folder.isValid());
    // Other users go through the folder to their homes and installations.
    QVERIFY(QFile::setPermissions(m_folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                        QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup |
                                                        QFile::ExeGroup));
    E2E_REQUIRE(e2eMissingTools({QStringLiteral("dpkg-shlibdeps"), QStringLiteral("openssl")}));
    m_version = appVersionString();
    m_next = nextVersion(m_version);
    QString output;
    QCOMPARE(E2eInstalledTree::run(QStringLiteral("openssl"),
                                   {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                                    "-keyout", path("key.pem"), "-out", path("cert.pem"), "-days", "2", "-subj",
                                    "/CN=Veltrane Test Signer"},
                                   30000, &output),
             0);
    // gzip: a third of xz's time, for a package made twice a run.
    const QStringList signing{"--signed", path("key.pem"), path("cert.pem"), "--compression", "gzip"};
    QStringList made;
    QVERIFY2(E2eInstalledTree::package(QStringList{"--output", path("n")} + signing, PackageRunMs, &made, &output),
             qPrintable(output));
    QCOMPARE(made.size(), 2);
    m_deb = made.value(0);
    m_setup = made.value(1);
    QVERIFY2(m_deb.endsWith(QStringLiteral("/veltrane_%1_amd64.deb").arg(m_version)), qPrintable(m_deb));
    QVERIFY2(m_setup.endsWith(QStringLiteral("/veltrane-%1-setup.run").arg(m_version)), qPrintable(m_setup));
    QVERIFY2(E2eInstalledTree::package(QStringList{"--output", path("next"), "--version", m_next} + signing,
                                       PackageRunMs, &made, &output),
             qPrintable(output));
    m_nextSetup = made.value(1);
    QVERIFY2(m_nextSetup.endsWith(QStringLiteral("/veltrane-%1-setup.run").arg(m_next)), qPrintable(m_nextSetup));

    QCOMPARE(E2eInstalledTree::run(QStringLiteral("dpkg-deb"), {"-x", m_deb, extracted()}, 60000, &output), 0);
    QVERIFY(QFile::setPermissions(extracted(), QFile::permissions(m_folder.path())));

    // The update service offers N+1.
    m_service.serveFile("/files/veltrane-setup.run", E2eInstalledTree::readFile(m_nextSetup));
    const QByteArray reply = QJsonDocument(QJsonObject{{"version", m_next},
                                                       {"downloadURL", QString::fromLatin1(m_service.url(
                                                                           "/files/veltrane-setup.run"))},
                                                       {"installParameters", "/S"}})
                                 .toJson(QJsonDocument::Compact);
    m_service.route("/vlt6/checkupdate/", [reply](const WwwTestServer::Request&) {
        WwwTestServer::Response r;
        r.headers = {{"Content-Type", "application/json"}};
        r.body = reply;
        return r;
    });
    m_desktop = std::make_unique<E2eDesktop>();
    QVERIFY2(m_desktop->isReady(), "Xvfb and the session bus start");
}

void TestE2ePackage::cleanupTestCase()
{
    // A service that started itself again after an update is no child of ours.
    for (qint64 pid : E2eInstalledTree::processesOf(extracted(QStringLiteral("usr/lib/veltrane/adminsvc"))))
        ::kill(pid_t(pid), SIGTERM);
}

void TestE2ePackage::packageNamesItsDependenciesAndLayout()
{
    QString info;
    QCOMPARE(E2eInstalledTree::run(QStringLiteral("dpkg-deb"), {"-I", m_deb}, 30000, &info), 0);
    QVERIFY2(info.contains(QStringLiteral("\n Package: veltrane\n")), qPrintable(info));
    QVERIFY2(info.contains(QStringLiteral("\n Version: %1\n").arg(m_version)), qPrintable(info));
    const QRegularExpressionMatch depends = QRegularExpression(QStringLiteral("\n Depends: ([^\n]+)\n")).match(info);
    QVERIFY2(depends.hasMatch(), qPrintable(info));
    // Found by dpkg-shlibdeps, and what the programs load at run time.
    for (const char* package : {"libqt6core6 (", "libqt6quick6 (", "libssl3 (", "libcurl4 (", "libtorrent-rasterbar2.0 (",
                                "libquazip1-qt6-1 (", "libsqlite3-0 (", "libc6 (", "libqt6sql6-sqlite",
                                "qml6-module-qtquick-controls", "init-system-helpers"})
        QVERIFY2(depends.captured(1).contains(QLatin1String(package)), package);
    for (const char* script : {"postinst", "prerm", "postrm"})
        QVERIFY2(QRegularExpression(QStringLiteral("\\d+ lines +\\* +%1 ").arg(QLatin1String(script))).match(info).hasMatch(),
                 script);

    QString contents;
    QCOMPARE(E2eInstalledTree::run(QStringLiteral("dpkg-deb"), {"-c", m_deb}, 30000, &contents), 0);
    QVERIFY2(contents.contains(QStringLiteral(" ./usr/bin/vlt -> ../lib/veltrane/vlt\n")), qPrintable(contents));
    for (const char* file : {" ./lib/systemd/system/veltrane-adminsvc.service\n",
                             " ./usr/share/applications/org.veltrane.Veltrane.desktop\n",
                             " ./usr/share/metainfo/org.veltrane.Veltrane.metainfo.xml\n",
                             " ./usr/share/icons/hicolor/64x64/apps/veltrane.png\n",
                             " ./usr/share/man/man1/vlt.1.gz\n", " ./usr/share/doc/veltrane/copyright\n",
                             " ./usr/share/doc/veltrane/changelog.gz\n"})
        QVERIFY2(contents.contains(QLatin1String(file)), file);
    // Everything belongs to root, and nothing lies outside these folders.
    const QStringList allowed{"./", "./lib/", "./lib/systemd/", "./lib/systemd/system/", "./usr/", "./usr/bin/",
                              "./usr/lib/", "./usr/lib/veltrane/", "./usr/share/"};
    for (const QString& line : contents.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QVERIFY2(fields.size() >= 6 && fields.at(1) == QLatin1String("root/root"), qPrintable(line));
        const QString entry = fields.at(5);
        const QString folder = entry.endsWith(QLatin1Char('/')) ? entry : entry.left(entry.lastIndexOf('/') + 1);
        QVERIFY2(allowed.contains(folder) || entry.startsWith(QLatin1String("./usr/lib/veltrane/translations/")) ||
                     entry.startsWith(QLatin1String("./usr/share/")),
                 qPrintable(line));
    }
    // The program folder holds what an install holds, and the installation's
    // signature settings, which only root may change.
    QString why;
    QVERIFY2(E2eInstalledTree::holdsTheProgramFolder(extracted(QStringLiteral("usr/lib/veltrane")),
                                                     {QStringLiteral("adminsvc.ini"), QStringLiteral("trust.pem")}, &why),
             qPrintable(why));
    const QString ini = QString::fromUtf8(E2eInstalledTree::readFile(extracted(QStringLiteral("usr/lib/veltrane/adminsvc.ini"))));
    QVERIFY2(ini.contains(QStringLiteral("executableSignerNames=\"Veltrane Test Signer\"")), qPrintable(ini));
    QVERIFY2(ini.contains(QStringLiteral("installerSignerNames=\"Veltrane Test Signer\"")), qPrintable(ini));
    QCOMPARE(E2eInstalledTree::readFile(extracted(QStringLiteral("usr/lib/veltrane/trust.pem"))), E2eInstalledTree::readFile(path("cert.pem")));
    QVERIFY(contents.contains(QRegularExpression(QStringLiteral("-rw-r--r-- root/root .* \\./usr/lib/veltrane/adminsvc\\.ini\n"))));
    // The programs carry their signature: its marker ends each file.
    for (const QString& program : E2eInstalledTree::programs())
        QVERIFY2(E2eInstalledTree::readFile(extracted(QStringLiteral("usr/lib/veltrane/") + program)).endsWith("VLTSIGN1"),
                 qPrintable(program));
}

void TestE2ePackage::aptResolvesItsInstall()
{
    E2E_REQUIRE(e2eMissingTools({QStringLiteral("apt-get")}));
    QString output;
    const int code = E2eInstalledTree::run(QStringLiteral("apt-get"), {"install", "-s", "--no-install-recommends", m_deb},
                                           120000, &output);
    QVERIFY2(code == 0, qPrintable(output));
    QVERIFY2(output.contains(QStringLiteral("Inst veltrane (%1 ").arg(m_version)), qPrintable(output));
    QVERIFY2(output.contains(QStringLiteral("Conf veltrane (%1 ").arg(m_version)), qPrintable(output));
}

// On a copy of this machine: an overlay over / whose changes go to a
// temporary folder, entered with chroot in a mount namespace of its own.
void TestE2ePackage::aptInstallsUpdatesAndPurgesItCleanly()
{
    E2E_REQUIRE(e2eMissingTools({QStringLiteral("apt-get")}));
    const QString changes = path(QStringLiteral("overlay/changes"));
    for (const char* folder : {"overlay/changes", "overlay/work", "overlay/root"})
        QVERIFY(QDir().mkpath(path(QLatin1String(folder))));
    QString output;
    const int code = E2eInstalledTree::run(
        QStringLiteral("unshare"),
        {"-m", "--propagation", "private", "sh", qEnvironmentVariable("VLT_E2E_APT_ROAD"),
         path("overlay/root"), changes, path("overlay/work"), m_deb, m_nextSetup},
        300000, &output);
    QVERIFY2(code == 0, qPrintable(output));
    const QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines, (QStringList{"installed " + m_version, "enabled", "runs Veltrane " + m_version,
                                 "updated " + m_next, "runs Veltrane " + m_next, "purged"}));
    // What the purge left of the package: nothing but the package tools' own records.
    QStringList left;
    QDirIterator it(changes, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QRegularExpression records(QStringLiteral("^/(var/lib/dpkg|var/lib/apt|var/log|var/cache)/|"
                                                    "^/usr/share/icons/hicolor/icon-theme\\.cache$"));
    while (it.hasNext()) {
        const QString entry = it.next();
        const QString inRoot = entry.mid(changes.size());
        if (!it.fileInfo().isDir() && !records.match(inRoot).hasMatch())
            left << inRoot;
    }
    QVERIFY2(left.isEmpty(), qPrintable(left.join('\n')));
}

void TestE2ePackage::extractedPackageDownloads()
{
    E2eUser user(*m_desktop);
    user.useVlt(extracted(QStringLiteral("usr/bin/vlt")));
    WwwTestServer www;
    const QByteArray payload = e2ePayload(2 << 20, 21);
    www.serveFile("/packaged.bin", payload);
    const QString url = QString::fromLatin1(www.url("/packaged.bin"));
    const E2eUser::Run version = user.run({QStringLiteral("--version")}, 30000);
    QCOMPARE(version.out.trimmed(), QByteArray("Veltrane ") + m_version.toLatin1());
    auto vlt = user.start({QStringLiteral("--hidden")});
    QVERIFY2(user.waitUntilReady(1, e2eScaledMs(PackageStartMs)), qPrintable(user.logTail()));
    const E2eUser::Run handOver = user.run({QStringLiteral("-s"), url}, 60000);
    QVERIFY2(handOver.exitCode == 0, handOver.err.constData());
    QTRY_VERIFY2_WITH_TIMEOUT(user.downloadOf(url).completed(), qPrintable(user.logTail()), PackageDownloadMs);
    QVERIFY(e2eFileHolds(user.downloadsDir() + QStringLiteral("/packaged.bin"), payload));
    QVERIFY(E2eInstalledTree::mappedLibraries(vlt->processId())
                .contains(extracted(QStringLiteral("usr/lib/veltrane/libdownloadsweb.so"))));
    QVERIFY2(e2eTerminate(*vlt), qPrintable(user.logTail()));
}

void TestE2ePackage::lintianFindsNothingUnexplained()
{
    E2E_REQUIRE(e2eMissingTools({QStringLiteral("lintian")}));
    QString output;
    // lintian leaves a file of its own in its temporary folder: this test's.
    const QString lintianTmp = path(QStringLiteral("lintian-tmp"));
    QVERIFY(QDir().mkpath(lintianTmp));
    E2eInstalledTree::run(QStringLiteral("env"),
                          {"TMPDIR=" + lintianTmp, "lintian", "--display-level", ">=warning", m_deb}, 180000, &output);
    QStringList unexplained;
    for (const QString& line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1String("E: ")) || line.startsWith(QLatin1String("W: ")))
            unexplained << line;
    }
    QVERIFY2(unexplained.isEmpty(), qPrintable(unexplained.join('\n')));
}

void TestE2ePackage::prepareUser(E2eUser& user, const QString& vlt, uint uid, const E2eMountNamespace& ns)
{
    user.useVlt(vlt);
    // The update service is the loopback one: the settings name it.
    QVERIFY(user.storeIniValue(QStringLiteral("servicesBaseUrl"), QString::fromLatin1(m_service.url("/"))));
    QVERIFY(user.runAs(uid));
    user.joinMountNamespaceOf(ns.pid());
}

void TestE2ePackage::updateRoad(E2eUser& user, const QString& programDir)
{
    const QString vlt = programDir + QStringLiteral("/vlt");
    const ino_t before = packageInodeOf(vlt);
    const E2eUser::Run version = user.run({QStringLiteral("--version")}, 30000);
    QCOMPARE(version.out.trimmed(), QByteArray("Veltrane ") + m_version.toLatin1());
    const qsizetype fetched = m_service.requests().size();
    // The vlt that starts again is no child of the test's: it goes at the end whatever happens.
    const auto stop = qScopeGuard([&] { user.terminateVlts(); });
    auto first = user.start({QStringLiteral("--hidden")});
    QVERIFY2(user.waitUntilReady(1, e2eScaledMs(PackageStartMs)), qPrintable(user.logTail()));
    // Found, downloaded, checked, installed; then vlt starts again by itself.
    QVERIFY2(user.waitUntilReady(2, e2eScaledMs(PackageUpdateMs)), qPrintable(user.logTail(80)));
    QList<QByteArray> paths;
    for (const WwwTestServer::Request& r : m_service.requests().mid(fetched))
        paths << r.path.left(40);
    QVERIFY2(paths.contains("/files/veltrane-setup.run"), paths.join('\n').constData());
    QVERIFY(packageInodeOf(vlt) != before);
    QCOMPARE(user.run({QStringLiteral("--version")}, 30000).out.trimmed(), QByteArray("Veltrane ") + m_next.toLatin1());
    // The vlt that runs now is the new file.
    const QList<qint64> running = E2eInstalledTree::processesOf(vlt);
    QCOMPARE(running.size(), 1);
    QCOMPARE(packageInodeOf(QStringLiteral("/proc/%1/exe").arg(running.first())), packageInodeOf(vlt));
    QVERIFY2(user.terminateVlts(), qPrintable(user.logTail()));
}

void TestE2ePackage::userWritableInstallationUpdatesItself()
{
    E2eMountNamespace ns;
    QString why;
    QVERIFY2(ns.isReady(&why), qPrintable(why));
    E2eUser user(*m_desktop);
    const QString programDir = user.path(QStringLiteral("opt/veltrane/lib/veltrane"));
    prepareUser(user, programDir + QStringLiteral("/vlt"), WritingUser, ns);
    // The user installs version N into a folder of their own with its installer.
    const E2eUser::Run install = user.runProgram(m_setup, {QStringLiteral("/DIR=") + programDir}, 120000);
    QVERIFY2(install.exitCode == 0, install.err.constData());
    QVERIFY2(E2eInstalledTree::holdsTheProgramFolder(programDir, {"adminsvc.ini", "trust.pem"}, &why), qPrintable(why));
    QCOMPARE(QFileInfo(programDir + QStringLiteral("/vlt")).ownerId(), WritingUser);
    updateRoad(user, programDir);
    QVERIFY2(E2eInstalledTree::holdsTheProgramFolder(programDir, {"adminsvc.ini", "trust.pem"}, &why), qPrintable(why));
    QCOMPARE(QFileInfo(programDir + QStringLiteral("/vlt")).ownerId(), WritingUser);
}

void TestE2ePackage::serviceUpdatesAnInstallationItsUserCannotWrite()
{
    // The unit's command line, run as systemd runs it, over the extracted package.
    const QString unit =
        QString::fromUtf8(E2eInstalledTree::readFile(extracted(QStringLiteral("lib/systemd/system/veltrane-adminsvc.service"))));
    const QRegularExpressionMatch exec = QRegularExpression(QStringLiteral("\nExecStart=([^\n]+)\n")).match(unit);
    QVERIFY2(exec.hasMatch(), qPrintable(unit));
    QCOMPARE(exec.captured(1), QStringLiteral("/usr/lib/veltrane/adminsvc"));
    QVERIFY2(unit.contains(QStringLiteral("\nWantedBy=multi-user.target\n")), qPrintable(unit));
    const QStringList command = exec.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString programDir = extracted(QStringLiteral("usr/lib/veltrane"));
    E2eMountNamespace ns;
    QString why;
    QVERIFY2(ns.isReady(&why), qPrintable(why));
    QProcess service;
    QVERIFY(ns.start(service, extracted(command.first().mid(1)), command.mid(1), path(QStringLiteral("adminsvc.log"))));
    const QString socket = QStringLiteral("/proc/%1/root%2").arg(ns.pid()).arg(AdminTasksServerPath::path());
    QTRY_VERIFY2_WITH_TIMEOUT(QFileInfo::exists(socket), qPrintable(QString::fromUtf8(E2eInstalledTree::readFile(path("adminsvc.log")))),
                              10000);
    const qint64 firstService = service.processId();

    E2eUser user(*m_desktop);
    prepareUser(user, extracted(QStringLiteral("usr/bin/vlt")), ReadingUser, ns);
    // Only root may write the installation.
    QCOMPARE(QFileInfo(programDir).ownerId(), 0u);
    QCOMPARE(QFile::permissions(programDir) & (QFile::WriteGroup | QFile::WriteOther), QFile::Permissions());
    updateRoad(user, programDir);
    // The service ran the update and started again from its new file.
    const QString adminsvc = programDir + QStringLiteral("/adminsvc");
    QTRY_VERIFY_WITH_TIMEOUT(service.state() == QProcess::NotRunning, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!E2eInstalledTree::processesOf(adminsvc).isEmpty(), 30000);
    const QList<qint64> restarted = E2eInstalledTree::processesOf(adminsvc);
    QCOMPARE(restarted.size(), 1);
    QVERIFY(restarted.first() != firstService);
    QCOMPARE(QFileInfo(programDir + QStringLiteral("/vlt")).ownerId(), 0u);
    QVERIFY2(E2eInstalledTree::holdsTheProgramFolder(programDir, {"adminsvc.ini", "trust.pem"}, &why), qPrintable(why));
    ::kill(pid_t(restarted.first()), SIGTERM);
    QTRY_VERIFY_WITH_TIMEOUT(E2eInstalledTree::processesOf(adminsvc).isEmpty(), 10000);
}

QTEST_MAIN(TestE2ePackage)
#include "tst_e2epackage.moc"
