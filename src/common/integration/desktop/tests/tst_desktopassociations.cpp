/*
 * Checks that the association and integration managers agree with what the desktop's own files
 * say. Each test starts with a fresh temporary home that holds a rival torrent client, and with
 * empty settings in memory. The tests switch associations through the managers or edit
 * mimeapps.list as another program would, then read the state back from managers, files and
 * xdg-mime. The integration manager works on top of the association manager, and its one
 * integration covers the magnet and torrent associations together. Modification times set two days
 * back reveal whether a file was written again.
 */
#include <QtTest>

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "appassociationsmanager.h"
#include "appintegrationsmanager.h"
#include "desktoptesthome.h"
#include "qt/db/qtappsettingsinmemorymanager.h"
#include "qt/misc/associations/qtappassociationsmanager.h"
#include "qt/misc/associations/xdgkeyfile.h"

namespace {

const QString Vlt = QStringLiteral("vlt");
const QString Magnet = QStringLiteral("APPBTMGNTASSOC");
const QString Torrent = QStringLiteral("APPBTTRNTASSOC");
// An integration id, unlike the three association ids above. Its auto-check option is stored under
// this id with "_AutoCheck" appended.
const QString TorrentClient = QStringLiteral("APPBTSETDEFTRCLIENT");
const QString MagnetType = QStringLiteral("x-scheme-handler/magnet");
const QString TorrentType = QStringLiteral("application/x-bittorrent");
const QString Defaults = QStringLiteral("Default Applications");

// Takes the short name, not the association id: "magnet" gives Veltrane6_magnet.desktop in the
// applications folder.
QString desktopFile(const QString& name)
{
    return QtAppAssociationsManager::applicationsDir() + QStringLiteral("/Veltrane6_") + name +
           QStringLiteral(".desktop");
}

// Another torrent client makes itself the handler of `type`.
void otherClientTakes(const QString& type)
{
    // The existing file is loaded first so that saving keeps its other entries. The load is not
    // verified, because a test may call this before any mimeapps.list exists.
    XdgKeyFile mimeApps;
    mimeApps.load(QtAppAssociationsManager::mimeAppsPath());
    mimeApps.setList(Defaults, type, {QStringLiteral("transmission.desktop")});
    QVERIFY(mimeApps.save(QtAppAssociationsManager::mimeAppsPath()));
}

// Opened for reading and writing because write-only would empty the file. A failed check in here
// marks the test as failed but returns only from this helper, and the caller goes on.
void ageFile(const QString& path, const QDateTime& when)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
}

} // namespace

// The program's associations over real desktop files and mimeapps.list in
// temporary XDG folders, read back by xdg-mime where it is installed.
class TstDesktopAssociations : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this before each test function and again before each data row, so no row sees
    // the files or settings of another.
    void init();
    void enabledAssociationsAreTheDesktopDefaults();
    void anotherHandlerShowsAfterRefresh();
    void autoCheckTakesBackOnlyTheLostHalf_data();
    void autoCheckTakesBackOnlyTheLostHalf();
    void portableCopyTakesEverythingBack();
    void failedWriteLeavesTheStateOff();
    void unknownIntegrationsAreIgnored();

private:
    QString xdgMimeDefault(const QString& type) const;

    std::unique_ptr<QTemporaryDir> m_home;
    // Shared with the integration managers, so a test can preset options and look at what was
    // stored.
    QSharedPointer<QtAppSettingsInMemoryManager> m_settings;
};

QString TstDesktopAssociations::xdgMimeDefault(const QString& type) const
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // xdg-mime picks a desktop-specific tool from these variables. Without them it falls back to
    // its generic lookup in the files.
    for (const char* name : {"XDG_CURRENT_DESKTOP", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID", "DESKTOP_SESSION"})
        env.remove(QLatin1String(name));
    // Both point to a folder that is never created, so handlers installed on the machine cannot
    // influence the answer.
    env.insert(QStringLiteral("XDG_DATA_DIRS"), m_home->filePath(QStringLiteral("none")));
    env.insert(QStringLiteral("XDG_CONFIG_DIRS"), m_home->filePath(QStringLiteral("none")));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), type});
    // If the program fails to start or gives no answer in ten seconds, the output is empty or
    // incomplete and the caller's comparison fails.
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

void TstDesktopAssociations::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    // The home has to be set before applicationsDir() is asked for a path, or the rival's desktop
    // file would land outside the temporary folder.
    desktopTestUseHome(m_home->path());
    QVERIFY(desktopTestWrite(QtAppAssociationsManager::applicationsDir() + QStringLiteral("/transmission.desktop"),
                             "[Desktop Entry]\nType=Application\nName=Other\nExec=true %u\n"
                             "MimeType=x-scheme-handler/magnet;application/x-bittorrent;\n"));
    m_settings = QSharedPointer<QtAppSettingsInMemoryManager>::create();
}

void TstDesktopAssociations::enabledAssociationsAreTheDesktopDefaults()
{
    AppAssociationsManager manager(false);
    for (const QString& id : {Vlt, Magnet, Torrent}) {
        // All three are known from the start, yet none is enabled before the program registers
        // itself.
        QVERIFY(manager.hasAssociation(id));
        QVERIFY(!manager.isAssociationEnabled(id));
    }
    QSignalSpy changed(&manager, &AppAssociationsManager::changed);
    for (const QString& id : {Vlt, Magnet, Torrent})
        manager.enableAssociation(id, true);
    // One signal for each association that really changed.
    QCOMPARE(changed.count(), 3);
    for (const QString& id : {Vlt, Magnet, Torrent})
        QVERIFY(manager.isAssociationEnabled(id));
    if (!QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty()) {
        // xdg-mime prints the name of the desktop file without its folder.
        QCOMPARE(xdgMimeDefault(QStringLiteral("x-scheme-handler/vlt")), QStringLiteral("Veltrane6_vlt.desktop"));
        QCOMPARE(xdgMimeDefault(MagnetType), QStringLiteral("Veltrane6_magnet.desktop"));
        QCOMPARE(xdgMimeDefault(TorrentType), QStringLiteral("Veltrane6_torrent.desktop"));
    }
    // The same state again, or an id without record: nothing written or told.
    const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-2);
    // With the file two days old, a rewrite would show as a current time. The comparison is in
    // whole seconds, as file systems may store finer parts differently.
    ageFile(QtAppAssociationsManager::mimeAppsPath(), old);
    manager.enableAssociation(Magnet, true);
    manager.enableAssociation(QStringLiteral("APPNOSUCH"), true);
    QCOMPARE(changed.count(), 3);
    QCOMPARE(QFileInfo(QtAppAssociationsManager::mimeAppsPath()).lastModified().toSecsSinceEpoch(),
             old.toSecsSinceEpoch());
}

void TstDesktopAssociations::anotherHandlerShowsAfterRefresh()
{
    AppAssociationsManager manager(false);
    manager.enableAssociation(Magnet, true);
    manager.enableAssociation(Torrent, true);
    otherClientTakes(MagnetType);
    QSignalSpy changed(&manager, &AppAssociationsManager::changed);
    // The manager still gives its remembered state, although the file already names the other
    // client. Only refresh() reads the change.
    QVERIFY(manager.isAssociationEnabled(Magnet));
    manager.refresh();
    QCOMPARE(changed.count(), 1);
    QVERIFY(!manager.isAssociationEnabled(Magnet));
    QVERIFY(manager.isAssociationEnabled(Torrent));
    // Nothing changed since the last refresh, so this one must stay silent.
    manager.refresh();
    QCOMPARE(changed.count(), 1);
}

void TstDesktopAssociations::autoCheckTakesBackOnlyTheLostHalf_data()
{
    // The option is the raw stored text, since a settings file can hold anything. Only "1" is
    // expected to switch the check on; "yes" counts as off.
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("lostType");
    QTest::addColumn<bool>("takenBack");
    QTest::newRow("magnet lost, option on") << QStringLiteral("1") << MagnetType << true;
    QTest::newRow("torrent lost, option on") << QStringLiteral("1") << TorrentType << true;
    QTest::newRow("magnet lost, option off") << QStringLiteral("0") << MagnetType << false;
    QTest::newRow("magnet lost, option not a number") << QStringLiteral("yes") << MagnetType << false;
}

void TstDesktopAssociations::autoCheckTakesBackOnlyTheLostHalf()
{
    QFETCH(QString, option);
    QFETCH(QString, lostType);
    QFETCH(bool, takenBack);
    {
        // This manager is gone before the rival steps in, so the later one can learn the state
        // only from the files.
        AppAssociationsManager first(false);
        first.enableAssociation(Magnet, true);
        first.enableAssociation(Torrent, true);
    }
    otherClientTakes(lostType);
    const bool magnetLost = lostType == MagnetType;
    // The half that was not lost: when magnet is taken, this is the torrent desktop file.
    const QString keptFile = desktopFile(magnetLost ? QStringLiteral("torrent") : QStringLiteral("magnet"));
    const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-2);
    ageFile(keptFile, old);
    // Has to be stored before the integration manager is built, as the test makes no later call
    // that would start the check.
    m_settings->setValue(QStringLiteral("APPBTSETDEFTRCLIENT_AutoCheck"), option);

    // The next start.
    auto associations = QSharedPointer<AppAssociationsManager>::create(false);
    // Placed before the integration manager is built, so that a signal sent during its
    // construction is counted.
    QSignalSpy changed(associations.data(), &AppAssociationsManager::changed);
    AppIntegrationsManager integrations(m_settings, associations, false);
    // One lost half is enough to turn the integration off: with magnet taken and the option off,
    // it reads as disabled although torrent is still registered.
    QCOMPARE(integrations.isIntegrationEnabled(TorrentClient), takenBack);
    // Taking back one half gives one signal, not two, because the kept half does not change.
    QCOMPARE(changed.count(), takenBack ? 1 : 0);
    QCOMPARE(associations->isAssociationEnabled(magnetLost ? Magnet : Torrent), takenBack);
    // The half still registered is not written again.
    QCOMPARE(QFileInfo(keptFile).lastModified().toSecsSinceEpoch(), old.toSecsSinceEpoch());
}

void TstDesktopAssociations::portableCopyTakesEverythingBack()
{
    // The rival is registered first, so there is an earlier handler to restore at the end.
    otherClientTakes(MagnetType);
    {
        // Here the managers are built with true, and their associations must be gone once the
        // block ends. Those built with false in the other tests leave theirs behind.
        auto associations = QSharedPointer<AppAssociationsManager>::create(true);
        associations->enableAssociation(Vlt, true);
        AppIntegrationsManager integrations(m_settings, associations, true);
        // One association is enabled directly and two through the integration, so both ways are
        // covered by the clean-up.
        integrations.enableIntegration(TorrentClient, true);
        QVERIFY(integrations.isIntegrationEnabled(TorrentClient));
        QVERIFY(associations->isAssociationEnabled(Vlt));
    }
    // A new manager knows nothing of the block above and reports what the files hold.
    AppAssociationsManager after(false);
    for (const QString& id : {Vlt, Magnet, Torrent})
        QVERIFY2(!after.isAssociationEnabled(id), qPrintable(id));
    for (const char* name : {"vlt", "magnet", "torrent"})
        QVERIFY(!QFileInfo::exists(desktopFile(QLatin1String(name))));
    // The earlier handler is back.
    XdgKeyFile mimeApps;
    QVERIFY(mimeApps.load(QtAppAssociationsManager::mimeAppsPath()));
    // The whole list is compared, so a leftover entry of the program beside the rival would fail
    // too.
    QCOMPARE(mimeApps.list(Defaults, MagnetType), QStringList{QStringLiteral("transmission.desktop")});
}

void TstDesktopAssociations::failedWriteLeavesTheStateOff()
{
    // The desktop file cannot be written: a file stands where the
    // applications folder should be.
    const QString applications = QtAppAssociationsManager::applicationsDir();
    QVERIFY(QDir(applications).removeRecursively());
    QVERIFY(desktopTestWrite(applications, "not a folder"));
    AppAssociationsManager manager(false);
    QSignalSpy changed(&manager, &AppAssociationsManager::changed);
    manager.enableAssociation(Magnet, true);
    // The state follows what was really written, not what was asked for, and no signal is sent for
    // a change that did not happen.
    QVERIFY(!manager.isAssociationEnabled(Magnet));
    QCOMPARE(changed.count(), 0);

    // A read-only applications folder.
    QVERIFY(QFile::remove(applications));
    QVERIFY(QDir().mkpath(applications));
    // Root is not held back by permission bits, so the folder may stay writable; without a real
    // lock the rest would prove nothing.
    if (!desktopTestLockFolder(applications, true))
        QSKIP("neither permissions nor the immutable flag make the folder read-only here");
    DesktopTestFolderLock lock{applications};
    manager.enableAssociation(Torrent, true);
    QVERIFY(!manager.isAssociationEnabled(Torrent));
    QCOMPARE(changed.count(), 0);
}

void TstDesktopAssociations::unknownIntegrationsAreIgnored()
{
    auto associations = QSharedPointer<AppAssociationsManager>::create(false);
    AppIntegrationsManager integrations(m_settings, associations, false);
    QVERIFY(integrations.isIntegrationSupported(TorrentClient));
    const QString unknown = QStringLiteral("APPNOSUCH");
    QVERIFY(!integrations.isIntegrationSupported(unknown));
    integrations.enableIntegration(unknown, true);
    integrations.enableIntegrationAutoCheck(unknown, true);
    QVERIFY(!integrations.isIntegrationEnabled(unknown));
    QVERIFY(!integrations.isIntegrationAutoCheckEnabled(unknown));
    // Not even the auto-check option of the unknown id may leave a key in the settings.
    QVERIFY(m_settings->values().isEmpty());
    // The option is stored; the integration waits for the next start.
    integrations.enableIntegrationAutoCheck(TorrentClient, true);
    // Stored as the text "1", the same form that the auto-check test presets.
    QCOMPARE(m_settings->value(QStringLiteral("APPBTSETDEFTRCLIENT_AutoCheck")), QStringLiteral("1"));
    QVERIFY(integrations.isIntegrationAutoCheckEnabled(TorrentClient));
    QVERIFY(!integrations.isIntegrationEnabled(TorrentClient));
}

// Runs on a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TstDesktopAssociations)
#include "tst_desktopassociations.moc"
