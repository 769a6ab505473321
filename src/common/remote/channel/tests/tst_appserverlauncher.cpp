/*
 * Launches a small shell script in place of the real program and reads back what it wrote about
 * itself in run.txt. writeStubProgram puts the script in a temporary folder, launchOnce runs the
 * launcher on that folder and returns its reported error, and waitForRun collects the lines. The
 * tests cover a start that works, two that fail, and an empty folder name with a working script in
 * PATH.
 */
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

#include "appserverlauncher.h"
#include "qtapplogstream.h"
#include "testlogcapture.h"

namespace {

// A stand-in vlt that writes down its arguments, session and standard input
// and output, and how often it ran.
void writeStubProgram(const QString& folder, QFileDevice::Permissions permissions)
{
    QFile stub(folder + "/vlt");
    QVERIFY(stub.open(QIODevice::WriteOnly));
    // The links of descriptors 0 and 1 are read before the braces, whose output redirection would
    // change descriptor 1. Field 6 of the stat file is the session id. The lines go to a temporary
    // name first and mv renames it, so that waitForRun does not see a half-written run.txt.
    stub.write("#!/bin/sh\n"
               "out=\"$(dirname \"$0\")/run.txt\"\n"
               "in=$(readlink /proc/$$/fd/0); so=$(readlink /proc/$$/fd/1)\n"
               "{ echo \"args:$*\"; echo \"sid:$(cut -d' ' -f6 /proc/$$/stat)\";\n"
               "  echo \"in:$in\"; echo \"out:$so\"; } >> \"$out.tmp\"\n"
               "mv \"$out.tmp\" \"$out\"\n");
    stub.close();
    stub.setPermissions(permissions);
}

QStringList waitForRun(const QString& folder)
{
    QFile run(folder + "/run.txt");
    // At most 100 waits of 20 ms, about 2 seconds; after that a missing file gives an empty list,
    // which fails the size check of the caller.
    for (int i = 0; i < 100 && !run.exists(); ++i)
        QTest::qWait(20);
    if (!run.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(run.readAll()).split('\n', Qt::SkipEmptyParts);
}

// One launch from the folder; the error it reported, which it reports once.
AbstractError launchOnce(bool asService, const QString& folder)
{
    AppServerLauncher launcher(asService);
    launcher.setProgramFolder(folder);
    QSignalSpy finished(&launcher, &QtAbstractServerLauncher::launchServerFinished);
    launcher.launchServer();
    // Code 99 differs from the 0 and 1 the tests expect, so a missing or repeated signal fails
    // their code check.
    if (finished.count() != 1)
        return genericError(99, OMX_SOURCE, "launchServerFinished not emitted once");
    return finished.first().first().value<AbstractError>();
}

} // namespace

class TstAppServerLauncher : public QObject
{
    Q_OBJECT
private slots:
    void startsDetachedInItsOwnSession_data();
    void startsDetachedInItsOwnSession();
    void failedStartIsGenericError1_data();
    void failedStartIsGenericError1();
    void programName();
};

void TstAppServerLauncher::startsDetachedInItsOwnSession_data()
{
    QTest::addColumn<bool>("asService");
    QTest::addColumn<QString>("args");
    QTest::newRow("service") << true << "args:-service";
    QTest::newRow("plain") << false << "args:";
}

void TstAppServerLauncher::startsDetachedInItsOwnSession()
{
    QFETCH(bool, asService);
    QFETCH(QString, args);
    QTemporaryDir folder;
    writeStubProgram(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    TestLogCapture log;

    QCOMPARE(launchOnce(asService, folder.path()).code, 0);

    const QStringList run = waitForRun(folder.path());
    QCOMPARE(run.size(), 4);
    QCOMPARE(run[0], args);
    // A session of its own: ending this process group leaves it running.
    QVERIFY(run[1].startsWith("sid:"));
    // mid(4) cuts off "sid:", leaving the number to compare with the session of the test process.
    QVERIFY(run[1].mid(4).toLongLong() != qint64(getsid(0)));
    QCOMPARE(run[2], QString("in:/dev/null"));
    QCOMPARE(run[3], QString("out:/dev/null"));
    QVERIFY(log.text().contains("[AppServerLauncher]: launching server..."));
}

void TstAppServerLauncher::failedStartIsGenericError1_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("errorText");
    // Without a file the start fails as not found; with one that lacks the execute permission, as
    // denied.
    QTest::newRow("missing") << false << "No such file or directory";
    QTest::newRow("not executable") << true << "Permission denied";
}

void TstAppServerLauncher::failedStartIsGenericError1()
{
    QFETCH(bool, present);
    QFETCH(QString, errorText);
    QTemporaryDir folder;
    if (present)
        writeStubProgram(folder.path(), QFile::ReadOwner | QFile::WriteOwner);
    TestLogCapture log;

    const auto error = launchOnce(false, folder.path());
    QCOMPARE(error.code, 1);
    QCOMPARE(error.category, std::string("GenericError"));
    // The process's own error text.
    QVERIFY2(QString::fromStdString(error.description).contains(errorText), error.description.c_str());
    QVERIFY(QString::fromStdString(error.source).contains("appserverlauncher.cpp,"));
    QVERIFY(log.text().contains("[AppServerLauncher]: WARNING: failed to launch server. {ERROR: |CODE|: 1"));
    // The start is detached, so a script run by mistake needs a moment before its file could
    // appear.
    QTest::qWait(100);
    QVERIFY(!QFile::exists(folder.path() + "/run.txt"));
}

void TstAppServerLauncher::programName()
{
    AppServerLauncher launcher(true);
    QCOMPARE(launcher.program(), QCoreApplication::applicationDirPath() + "/vlt");
    // An empty folder gives the bare name, which is never looked up in PATH.
    QTemporaryDir pathFolder;
    writeStubProgram(pathFolder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The first PATH entry now holds a script that would run, so a lookup of the bare name would
    // leave a run.txt there.
    qputenv("PATH", pathFolder.path().toLocal8Bit() + ":" + qgetenv("PATH"));
    launcher.setProgramFolder({});
    QCOMPARE(launcher.program(), QString("vlt"));
    QCOMPARE(launchOnce(true, QString()).code, 1);
    QTest::qWait(100);
    QVERIFY(!QFile::exists(pathFolder.path() + "/run.txt"));
}

QTEST_GUILESS_MAIN(TstAppServerLauncher)
#include "tst_appserverlauncher.moc"
