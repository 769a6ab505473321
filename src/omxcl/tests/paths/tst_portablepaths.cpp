/*
 * Checks how folder paths are turned into macro words and back, and how PATH-style lists are
 * merged, searched and written into the process environment. The mapping tests hand the mapper
 * their own folder table, except for one that lets it work out the folders of the running process.
 * The merge tests work on plain strings, while the last two tests change the real PATH of this
 * process and restore it through a guard. Lists use ':' and absolute paths start with '/', so the
 * expected values fit Unix-like systems.
 */
#include <QtTest>
#include "qt/misc/portablepathsmapper.h"
#include "qt/misc/qtpathenvvarmanager.h"
#include "qt/misc/qtpathvariable.h"

namespace {

// The appdir folder lies inside the appdiskroot folder, so a path below it matches both entries
// and the rows expect the deeper one to win. One folder ends in a slash and the others do not, so
// both spellings are covered.
const QList<PortablePathsMapper::Mapping> UsbInstall{{QStringLiteral("/home/u/Downloads/"), QStringLiteral("sysdownloadloc")},
                                                     {QStringLiteral("/media/usb/Apps/P"), QStringLiteral("appdir")},
                                                     {QStringLiteral("/media/usb"), QStringLiteral("appdiskroot")}};

// PATH as it was, put back when the test ends.
struct PathGuard
{
    // Read when the guard is constructed, so the guard has to be declared before the first change
    // to PATH.
    QByteArray saved = qgetenv("PATH");
    ~PathGuard() { qputenv("PATH", saved); }
};

} // namespace

class TstPortablePaths : public QObject
{
    Q_OBJECT
private slots:
    void macros_data();
    void macros();
    void emptyFoldersAndTheRootMapNothing();
    void programFolderOfThisProcess();
    void mergePathLists_data();
    void mergePathLists();
    void findFileInPathEnv();
    void storedPathMergedIntoProcessPath();
};

void TstPortablePaths::macros_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("toPortable");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("inside the program folder") << true << true << "/media/usb/Apps/P/data/x" << "appdir/data/x";
    QTest::newRow("the folder itself") << true << true << "/media/usb/Apps/P" << "appdir";
    // A match has to end at a folder boundary. A plain prefix test would cut /media/usb/Apps/P out
    // of this path and give appdirro/x.
    QTest::newRow("a longer name is only on the disk") << true << true << "/media/usb/Apps/Pro/x"
                                                       << "appdiskroot/Apps/Pro/x";
    QTest::newRow("trailing slash dropped from the folder") << true << true << "/home/u/Downloads/a.iso"
                                                            << "sysdownloadloc/a.iso";
    QTest::newRow("case counts") << true << true << "/media/USB/Apps/P/x" << "/media/USB/Apps/P/x";
    QTest::newRow("outside every folder") << true << true << "/srv/x" << "/srv/x";
    // The enabled flag governs storing only. A macro that was stored earlier is still expanded
    // while the mapper is disabled, as a later row shows.
    QTest::newRow("disabled stores as it is") << false << true << "/media/usb/Apps/P/x" << "/media/usb/Apps/P/x";
    QTest::newRow("macro expanded") << true << false << "appdir/data/x" << "/media/usb/Apps/P/data/x";
    QTest::newRow("macro alone") << true << false << "appdiskroot" << "/media/usb";
    QTest::newRow("disabled still expands") << false << false << "sysdownloadloc/a" << "/home/u/Downloads/a";
    QTest::newRow("macro case counts") << true << false << "AppDir/x" << "AppDir/x";
    QTest::newRow("longer word is no macro") << true << false << "appdirx/y" << "appdirx/y";
}

void TstPortablePaths::macros()
{
    QFETCH(bool, enabled);
    QFETCH(bool, toPortable);
    QFETCH(QString, path);
    QFETCH(QString, expected);
    const PortablePathsMapper mapper(enabled, UsbInstall);
    QCOMPARE(toPortable ? mapper.mapToPortable(path) : mapper.mapFromPortable(path), expected);
}

void TstPortablePaths::emptyFoldersAndTheRootMapNothing()
{
    // An empty folder is a prefix of every path and the root a prefix of every absolute one, so
    // keeping either entry would turn unrelated paths such as /etc/x into macros.
    const PortablePathsMapper mapper(true, {{QString(), QStringLiteral("sysdownloadloc")},
                                            {QStringLiteral("/"), QStringLiteral("appdiskroot")}});
    QVERIFY(mapper.mappings().isEmpty());
    QCOMPARE(mapper.mapToPortable(QStringLiteral("/etc/x")), QStringLiteral("/etc/x"));
}

void TstPortablePaths::programFolderOfThisProcess()
{
    const PortablePathsMapper mapper(true);
    const QString appDir = QCoreApplication::applicationDirPath();
    const QString inside = appDir + QStringLiteral("/data/x");
    const QString stored = mapper.mapToPortable(inside);
    // Either macro is accepted, because the folder of the test program may itself lie under the
    // one behind sysdownloadloc. The way back must give the same path in both cases.
    QVERIFY2(stored == QStringLiteral("appdir/data/x") || stored.startsWith(QStringLiteral("sysdownloadloc")),
             qPrintable(stored));
    QCOMPARE(mapper.mapFromPortable(stored), inside);
}

void TstPortablePaths::mergePathLists_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("merged");
    // The shared s is the meeting point: a and c come before it, b and d after it, and on each
    // side the first list's entries go first.
    QTest::newRow("around a shared entry") << "a:s:b" << "c:s:d" << "a:c:s:b:d";
    QTest::newRow("nothing shared") << "a:b" << "c" << "a:b:c";
    QTest::newRow("nothing shared keeps empty entries") << "a::b" << "c" << "a::b:c";
    QTest::newRow("first empty") << "" << "c:d" << "c:d";
    QTest::newRow("second empty") << "a" << "" << "a";
    // The empty entry does not act as a meeting point like s above, which would give a:c:b:d. It
    // is dropped, and the rest is joined as lists with nothing in common.
    QTest::newRow("empty entry shared, then dropped") << "a::b" << "c::d" << "a:b:c:d";
    QTest::newRow("trailing separator adds no folder") << "u1:s:" << "s:s1" << "u1:s:s1";
    QTest::newRow("shared order is the first list's") << "x:y" << "y:x:z" << "x:y:z";
    QTest::newRow("case counts") << "/bin:/A" << "/a" << "/bin:/A:/a";
}

void TstPortablePaths::mergePathLists()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, merged);
    QCOMPARE(QtPathVariable::mergePathLists(first, second), merged);
}

void TstPortablePaths::findFileInPathEnv()
{
    PathGuard guard;
    QTemporaryDir first;
    QTemporaryDir second;
    QVERIFY(QDir(first.path()).mkdir(QStringLiteral("tool"))); // a folder of that name does not count
    QFile file(second.filePath(QStringLiteral("tool")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // The second folder goes in with a trailing slash, yet the path found below must have a single
    // slash before the file name.
    QtPathVariable::setSystemPathVariable(QtPathVariable::joinPathList({first.path(), second.path() + QLatin1Char('/')}));
    QCOMPARE(QtPathVariable::splitPathList(QtPathVariable::systemPathVariable()).size(), 2);
    QCOMPARE(QtPathVariable::findFileInPathEnv(QStringLiteral("tool")), second.filePath(QStringLiteral("tool")));
    QCOMPARE(QtPathVariable::findFileInPathEnv(QStringLiteral("missing")), QString());
    // An absolute path comes back unchanged even though no such file exists, whereas a bare name
    // that is not found gives an empty string.
    QCOMPARE(QtPathVariable::findFileInPathEnv(QStringLiteral("/no/such/tool")), QStringLiteral("/no/such/tool"));
}

void TstPortablePaths::storedPathMergedIntoProcessPath()
{
    PathGuard guard;
    QtPathVariable::setSystemPathVariable(QStringLiteral("/proc/own"));
    QtPathEnvVarManager none;
    // Without a function that supplies a stored list, even an enabled update leaves PATH alone.
    none.update(true);
    QCOMPARE(QtPathVariable::systemPathVariable(), QStringLiteral("/proc/own"));

    QString stored = QStringLiteral("/a:/b");
    // The lambda reads stored by reference, so each assignment below changes what the next update
    // sees.
    QtPathEnvVarManager manager([&] { return stored; });
    manager.update(false);
    QCOMPARE(QtPathVariable::systemPathVariable(), QStringLiteral("/proc/own"));
    stored = QStringLiteral("/new:/a:/b");
    manager.update(true);
    // PATH is now the stored list alone; /proc/own is no longer in it.
    QCOMPARE(QtPathVariable::systemPathVariable(), QStringLiteral("/new:/a:/b"));
    stored.clear();
    // An empty stored list must not wipe PATH, so the value of the previous update stays.
    manager.update(true);
    QCOMPARE(QtPathVariable::systemPathVariable(), QStringLiteral("/new:/a:/b"));
}

// Creates a QCoreApplication, which applicationDirPath needs, without requiring a display.
QTEST_GUILESS_MAIN(TstPortablePaths)
#include "tst_portablepaths.moc"
