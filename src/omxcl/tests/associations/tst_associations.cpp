/*
 * Checks how the associations manager makes a program the default handler of a URL protocol or a
 * file type in the user's freedesktop.org files, and how it undoes that. The tests work on real
 * files below a temporary folder, which initTestCase sets as the XDG data and config homes and
 * init empties before each test. Enabling writes a desktop file and enters it in the user's list;
 * disabling has to bring back the earlier handler and leave foreign entries alone. Results are
 * read back from disk with XdgKeyFile, as raw bytes where untouched content matters, and through
 * xdg-mime where it is installed.
 */
#include <QtTest>

#include <QProcess>
#include <QTemporaryDir>

#include "qt/misc/associations/desktopentryexec.h"
#include "qt/misc/associations/qtappassociationsmanager.h"
#include "qt/misc/associations/xdgkeyfile.h"
#include "filesizelimit.h"

namespace {

// A file that can't be opened reads as empty.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the folders first, since init removes them. QVERIFY returns only from this helper: the
// test is marked as failed, but its own code runs on.
void writeAll(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// The first field leads the name of the desktop file: Veltrane6 and magnet give
// Veltrane6_magnet.desktop. The default path is only written into files; a test that asks xdg-mime
// passes a program that exists.
AssociationAppInfo appInfo(const QString& path = QStringLiteral("/opt/Veltrane/vlt"))
{
    return {QStringLiteral("Veltrane6"), QStringLiteral("Veltrane"), path, QStringLiteral("veltrane")};
}

// The list keys this one by its MIME type, application/x-bittorrent.
AssociationInfo torrentType()
{
    return {AssociationInfo::FileType, QStringLiteral("torrent"), QStringLiteral("application/x-bittorrent"),
            QStringLiteral("Bittorrent files")};
}

// Has no MIME type; the list keys a protocol as x-scheme-handler/magnet.
AssociationInfo magnetProtocol()
{
    return {AssociationInfo::UrlProtocol, QStringLiteral("magnet"), QString(), QStringLiteral("URL:Magnet link")};
}

// Content the manager must keep byte for byte: CRLF endings, a comment, a key given twice and a
// group of removed entries. Tests append a second [Default Applications] group to it, so the entry
// being changed stands in a repeated group.
const QByteArray ForeignLines = "# kept by hand\r\n"
                                "[Default Applications]\r\n"
                                "text/html=firefox.desktop\r\n"
                                "text/html=duplicate.desktop\r\n"
                                "\r\n"
                                "[Removed Associations]\r\n"
                                "image/png=gimp.desktop;\r\n";

}

class TestAssociations : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;

    QString mimeApps() const { return QtAppAssociationsManager::mimeAppsPath(); }
    QString ourDesktopFile(const AssociationInfo& info) const
    {
        return QtAppAssociationsManager::applicationsDir() + QLatin1Char('/') +
               QtAppAssociationsManager::progId(info, appInfo()) + QStringLiteral(".desktop");
    }
    // Loads the file anew on each call, so it shows what is on disk and not what a manager
    // remembers. The value comes back unsplit, with its closing semicolon if there is one.
    QString defaultOf(const QString& type) const
    {
        XdgKeyFile f;
        f.load(mimeApps());
        return f.value(QStringLiteral("Default Applications"), type);
    }
    QStringList offeredFor(const QString& type) const
    {
        XdgKeyFile f;
        f.load(mimeApps());
        return f.list(QStringLiteral("Added Associations"), type);
    }
    // Asks the system's own tool as a second opinion. Without the desktop variables xdg-mime uses
    // its generic lookup instead of a KDE or GNOME tool, and the system folders point to a path
    // that doesn't exist. That leaves the temporary homes, inherited from this process, to give
    // the answer.
    QString xdgMimeDefault(const QString& type) const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"XDG_CURRENT_DESKTOP", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID", "DESKTOP_SESSION"})
            env.remove(QLatin1String(name));
        env.insert(QStringLiteral("XDG_DATA_DIRS"), m_root.path() + QStringLiteral("/none"));
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), m_root.path() + QStringLiteral("/none"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), type});
        p.waitForFinished(10000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

private slots:
    // The variables must be set before the first path is asked for, or the tests would work on the
    // real user's files. Qt's test mode has to be off because it uses folders of its own and
    // ignores the XDG variables.
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        qputenv("XDG_DATA_HOME", (m_root.path() + QStringLiteral("/data")).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (m_root.path() + QStringLiteral("/config")).toLocal8Bit());
        QStandardPaths::setTestModeEnabled(false);
    }

    // Runs before each test and each data row, so no test sees the list or the desktop files of
    // another.
    void init()
    {
        QDir(m_root.path() + QStringLiteral("/data")).removeRecursively();
        QDir(m_root.path() + QStringLiteral("/config")).removeRecursively();
        // Another program's handlers, present as desktop files.
        for (const char* other : {"transmission.desktop", "ktorrent.desktop"})
            writeAll(QtAppAssociationsManager::applicationsDir() + QLatin1Char('/') + QLatin1String(other),
                     "[Desktop Entry]\nType=Application\nName=Other\nExec=true %u\n"
                     "MimeType=x-scheme-handler/magnet;application/x-bittorrent;\n");
    }

    // Two layers of escaping meet in an Exec value. Inside the quoted program, a double quote,
    // dollar, backtick or backslash gets a backslash in front; then the desktop file's rule for
    // strings doubles each backslash.
    void execValuesEscapeByTheDesktopEntryRules_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << QStringLiteral("/opt/vlt") << QStringLiteral("\"/opt/vlt\" %u");
        QTest::newRow("blank") << QStringLiteral("/opt/my apps/vlt") << QStringLiteral("\"/opt/my apps/vlt\" %u");
        // Without the C++ escapes: a"b becomes a\"b by the first layer and a\\"b by the second.
        // The dollar and the backtick go the same way.
        QTest::newRow("quote and dollar") << QStringLiteral("/opt/a\"b$c`d") << QStringLiteral("\"/opt/a\\\\\"b\\\\$c\\\\`d\" %u");
        // A percent sign starts a field code such as %u, so a literal one is doubled.
        QTest::newRow("percent") << QStringLiteral("/opt/100%/vlt") << QStringLiteral("\"/opt/100%%/vlt\" %u");
        // One backslash becomes two by the first layer and four by the second.
        QTest::newRow("backslash") << QStringLiteral("/opt/a\\b") << QStringLiteral("\"/opt/a\\\\\\\\b\" %u");
    }

    void execValuesEscapeByTheDesktopEntryRules()
    {
        QFETCH(QString, program);
        QFETCH(QString, exec);
        // The field code is passed separately and stands outside the quotes, so its percent sign
        // is not doubled.
        QCOMPARE(DesktopEntryExec::execValue(program, QStringLiteral("%u")), exec);
    }

    void protocolOverAnotherHandlerAndBack()
    {
        writeAll(mimeApps(), ForeignLines + "[Default Applications]\r\nx-scheme-handler/magnet=transmission.desktop;\r\n");
        // A program that exists, so that xdg-mime accepts our desktop file.
        const AssociationAppInfo app = appInfo(QCoreApplication::applicationFilePath());
        QtAppAssociationsManager manager;
        // Another program holds the protocol at this point, so the association counts as off.
        QVERIFY(!manager.isAssociationEnabled(magnetProtocol(), app));
        QVERIFY(manager.enableAssociation(magnetProtocol(), app, true));
        QVERIFY(manager.isAssociationEnabled(magnetProtocol(), app));
        QCOMPARE(defaultOf(QStringLiteral("x-scheme-handler/magnet")), QStringLiteral("Veltrane6_magnet.desktop;"));
        XdgKeyFile entry;
        QVERIFY(entry.load(ourDesktopFile(magnetProtocol())));
        // A protocol handler is started with %u, for a URL; the file type test expects %f, for a
        // file.
        QCOMPARE(entry.value(QStringLiteral("Desktop Entry"), QStringLiteral("Exec")),
                 QLatin1Char('"') + app.appPath + QStringLiteral("\" %u"));
        QCOMPARE(entry.value(QStringLiteral("Desktop Entry"), QStringLiteral("MimeType")),
                 QStringLiteral("x-scheme-handler/magnet;"));
        QCOMPARE(entry.value(QStringLiteral("Desktop Entry"), QStringLiteral("Name")), QStringLiteral("URL:Magnet link"));
        if (!QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty())
            QCOMPARE(xdgMimeDefault(QStringLiteral("x-scheme-handler/magnet")), QStringLiteral("Veltrane6_magnet.desktop"));

        QVERIFY(manager.enableAssociation(magnetProtocol(), app, false));
        QVERIFY(!manager.isAssociationEnabled(magnetProtocol(), app));
        QVERIFY(!QFile::exists(ourDesktopFile(magnetProtocol())));
        // Bringing this back needs the handler that was there before enabling, since the entry
        // itself had been overwritten.
        QCOMPARE(defaultOf(QStringLiteral("x-scheme-handler/magnet")), QStringLiteral("transmission.desktop;"));
        if (!QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty())
            QCOMPARE(xdgMimeDefault(QStringLiteral("x-scheme-handler/magnet")), QStringLiteral("transmission.desktop"));
        // Everything of the other programs, byte for byte.
        QVERIFY(readAll(mimeApps()).startsWith(ForeignLines));
    }

    void protocolWithoutEarlierHandlerIsRemovedEntirely()
    {
        QtAppAssociationsManager manager;
        QVERIFY(manager.enableAssociation(magnetProtocol(), appInfo(), true));
        QVERIFY(manager.isAssociationEnabled(magnetProtocol(), appInfo()));
        QVERIFY(manager.enableAssociation(magnetProtocol(), appInfo(), false));
        XdgKeyFile f;
        QVERIFY(f.load(mimeApps()));
        // With no earlier handler to restore, the key has to go; an entry with an empty value
        // would not do.
        QVERIFY(!f.contains(QStringLiteral("Default Applications"), QStringLiteral("x-scheme-handler/magnet")));
        QVERIFY(!QFile::exists(ourDesktopFile(magnetProtocol())));
        // Another program that took the protocol since keeps it.
        writeAll(mimeApps(), "[Default Applications]\nx-scheme-handler/magnet=ktorrent.desktop;\n");
        // Disabling while another program holds the protocol reports success and leaves the list
        // exactly as it is.
        QVERIFY(manager.enableAssociation(magnetProtocol(), appInfo(), false));
        QCOMPARE(readAll(mimeApps()), QByteArray("[Default Applications]\nx-scheme-handler/magnet=ktorrent.desktop;\n"));
    }

    void fileTypeHeldByAnotherProgram()
    {
        // The entry has no closing semicolon, but it is read back with one after disabling. That
        // is why the last check compares only the foreign lines and not the whole file.
        const QByteArray before = ForeignLines + "[Default Applications]\r\napplication/x-bittorrent=ktorrent.desktop\r\n";
        writeAll(mimeApps(), before);
        QtAppAssociationsManager manager;
        QVERIFY(manager.enableAssociation(torrentType(), appInfo(), true));
        QVERIFY(manager.isAssociationEnabled(torrentType(), appInfo()));
        QCOMPARE(defaultOf(QStringLiteral("application/x-bittorrent")), QStringLiteral("Veltrane6_torrent.desktop;"));
        // Ours comes first, and the earlier default follows so that the user is still offered it.
        QCOMPARE(offeredFor(QStringLiteral("application/x-bittorrent")),
                 (QStringList{QStringLiteral("Veltrane6_torrent.desktop"), QStringLiteral("ktorrent.desktop")}));
        XdgKeyFile entry;
        QVERIFY(entry.load(ourDesktopFile(torrentType())));
        QCOMPARE(entry.value(QStringLiteral("Desktop Entry"), QStringLiteral("Exec")),
                 QStringLiteral("\"/opt/Veltrane/vlt\" %f"));
        // A new group takes over the CRLF line endings of the file it is added to.
        QVERIFY(readAll(mimeApps()).contains("\r\n[Added Associations]\r\n"));

        // A second enable changes nothing on disk.
        const QByteArray enabled = readAll(mimeApps());
        // Equal bytes alone would not reveal a rewrite with the same content, so the time stamp is
        // compared too. The short pause gives such a rewrite a different time.
        const QDateTime stamp = QFileInfo(mimeApps()).lastModified();
        QTest::qWait(20);
        QVERIFY(manager.enableAssociation(torrentType(), appInfo(), true));
        QCOMPARE(readAll(mimeApps()), enabled);
        QCOMPARE(QFileInfo(mimeApps()).lastModified(), stamp);

        QVERIFY(manager.enableAssociation(torrentType(), appInfo(), false));
        QVERIFY(!manager.isAssociationEnabled(torrentType(), appInfo()));
        QVERIFY(!QFile::exists(ourDesktopFile(torrentType())));
        QCOMPARE(defaultOf(QStringLiteral("application/x-bittorrent")), QStringLiteral("ktorrent.desktop;"));
        // Only our entry is taken out; the earlier default stays among the offered programs.
        QCOMPARE(offeredFor(QStringLiteral("application/x-bittorrent")), QStringList{QStringLiteral("ktorrent.desktop")});
        QSettings backups(QtAppAssociationsManager::backupStorePath(appInfo()), QSettings::IniFormat);
        // What was kept about the earlier handler is dropped once it has been put back, so a later
        // round doesn't start from old data.
        QVERIFY(backups.allKeys().isEmpty());
        QVERIFY(readAll(mimeApps()).startsWith(ForeignLines));
    }

    void fileTypeWithoutEarlierDefault()
    {
        QtAppAssociationsManager manager;
        QVERIFY(manager.enableAssociation(torrentType(), appInfo(), true));
        QCOMPARE(offeredFor(QStringLiteral("application/x-bittorrent")),
                 QStringList{QStringLiteral("Veltrane6_torrent.desktop")});
        QSettings backups(QtAppAssociationsManager::backupStorePath(appInfo()), QSettings::IniFormat);
        // Still enabled here, but there was no earlier default, so there is nothing to keep.
        QVERIFY(backups.allKeys().isEmpty());
        QVERIFY(manager.enableAssociation(torrentType(), appInfo(), false));
        XdgKeyFile f;
        QVERIFY(f.load(mimeApps()));
        QVERIFY(!f.contains(QStringLiteral("Default Applications"), QStringLiteral("application/x-bittorrent")));
        QVERIFY(!f.contains(QStringLiteral("Added Associations"), QStringLiteral("application/x-bittorrent")));
    }

    void fileTypeTakenSinceByAnotherProgram()
    {
        QtAppAssociationsManager manager;
        QVERIFY(manager.enableAssociation(torrentType(), appInfo(), true));
        XdgKeyFile f;
        QVERIFY(f.load(mimeApps()));
        // Plays another program that becomes the default between enabling and disabling.
        f.setList(QStringLiteral("Default Applications"), QStringLiteral("application/x-bittorrent"),
                  {QStringLiteral("ktorrent.desktop")});
        QVERIFY(f.save(mimeApps()));
        // Our desktop file and the offered entry still exist, so the answer goes by who is the
        // default.
        QVERIFY(!manager.isAssociationEnabled(torrentType(), appInfo()));
        QVERIFY(manager.enableAssociation(torrentType(), appInfo(), false));
        QVERIFY(!QFile::exists(ourDesktopFile(torrentType())));
        // Disabling clears away our own traces but must not take the default from its new holder.
        QCOMPARE(defaultOf(QStringLiteral("application/x-bittorrent")), QStringLiteral("ktorrent.desktop;"));
        QVERIFY(offeredFor(QStringLiteral("application/x-bittorrent")).isEmpty());
    }

    void oddFilesLoseNothing_data()
    {
        QTest::addColumn<QByteArray>("content");
        // These lines stand before any group and the last has no line ending. The manager has to
        // end that line before adding its own, or the two would run together.
        QTest::newRow("no groups") << QByteArray("just a line\nanother=1");
        // Both lines must survive, although a key normally counts once in a group.
        QTest::newRow("duplicate keys") << QByteArray("[Default Applications]\nimage/png=a.desktop\nimage/png=b.desktop\n");
        QTest::newRow("crlf, no final ending") << QByteArray("# c\r\n[Default Applications]\r\nimage/png=a.desktop");
        QTest::newRow("empty") << QByteArray();
    }

    void oddFilesLoseNothing()
    {
        QFETCH(QByteArray, content);
        writeAll(mimeApps(), content);
        QtAppAssociationsManager manager;
        QVERIFY(manager.enableAssociation(torrentType(), appInfo(), true));
        QVERIFY(manager.isAssociationEnabled(torrentType(), appInfo()));
        const QByteArray after = readAll(mimeApps());
        // The old content must be an unchanged prefix, so additions may only come after it. For
        // the empty file this holds anyway, and that row rests on the other checks.
        QVERIFY2(after.startsWith(content), after.constData());
        QVERIFY(manager.enableAssociation(torrentType(), appInfo(), false));
        XdgKeyFile f;
        QVERIFY(f.load(mimeApps()));
        QVERIFY(!f.contains(QStringLiteral("Default Applications"), QStringLiteral("application/x-bittorrent")));
        QVERIFY(readAll(mimeApps()).startsWith(content));
    }

    void failedWriteChangesNothing()
    {
        const QByteArray before = "[Default Applications]\napplication/x-bittorrent=ktorrent.desktop\n";
        writeAll(mimeApps(), before);
        const QString configDir = QFileInfo(mimeApps()).absolutePath();
        // The folder loses its write permission, not the file: replacing a file by a new one
        // beside it needs write access to the folder.
        QFile::setPermissions(configDir, QFile::ReadOwner | QFile::ExeOwner);
        // Root can write in spite of the permission bits, so the test tries to create a file and
        // skips itself if that works. The permission is given back first, because QSKIP leaves the
        // function.
        if (QFileInfo(configDir).isWritable() && QFile(configDir + QStringLiteral("/probe")).open(QIODevice::WriteOnly)) {
            QFile::setPermissions(configDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QSKIP("the folder stays writable (running as root)");
        }
        QtAppAssociationsManager manager;
        QVERIFY(!manager.enableAssociation(torrentType(), appInfo(), true));
        // Comes before the checks: a failing one returns at once, and init could not empty a
        // folder that is still read-only.
        QFile::setPermissions(configDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(readAll(mimeApps()), before);
        QVERIFY(!manager.isAssociationEnabled(torrentType(), appInfo()));
    }

    // A disk that fills up while the user's list is rewritten leaves the list as it was.
    void shortWriteChangesNothing()
    {
        QByteArray before = "[Default Applications]\napplication/x-bittorrent=ktorrent.desktop\n[Added Associations]\n";
        // Pads the list to at least 6000 bytes so that writing it again runs into the limit of
        // 4096 bytes part way through.
        for (int i = 0; before.size() < 6000; ++i)
            before += "application/x-other" + QByteArray::number(i) + "=other.desktop;\n";
        writeAll(mimeApps(), before);
        QVERIFY(holdsUnderFileSizeLimit(4096, [&] {
            QtAppAssociationsManager manager;
            // True when enabling reports the failure; a short write taken for success makes the
            // test fail.
            return !manager.enableAssociation(torrentType(), appInfo(), true);
        }));
        QCOMPARE(readAll(mimeApps()), before);
        // A half-written temporary file must not stay behind either. Hidden names are listed too,
        // as such files often start with a dot.
        QCOMPARE(QDir(QFileInfo(mimeApps()).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QFileInfo(mimeApps()).fileName()});
    }
};

// No window is needed, so the tests run without a display. The application object is still
// created, and applicationFilePath depends on it.
QTEST_GUILESS_MAIN(TestAssociations)
#include "tst_associations.moc"
