#include "abstractfaileddownloadstracker.h"
#include "externalapplauncherforfinisheddownloads.h"
#include "folderdownloadrecord.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "smartdownloadstracker.h"
#include "testparentsumminfosource.h"
#include "testscripts.h"

#include <QTemporaryDir>
#include <QTest>

namespace {
// The smart tracker's finished reports are given by the test; the program is
// a script that writes its working folder and arguments, one a line.
struct LauncherRig
{
    QSharedPointer<AbstractDownloadsInfosKeeper> infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
    QSharedPointer<TestParentSummInfoSource> parents = QSharedPointer<TestParentSummInfoSource>::create();
    QSharedPointer<AbstractDownloadsTracker> tracker = QSharedPointer<AbstractDownloadsTracker>::create(
        infos, QSharedPointer<AbstractDownloadsRunTimeInfosKeeper>::create(), parents,
        AbstractDownloadsTracker::ExcludeFn());
    QSharedPointer<SmartDownloadsTracker> smart = QSharedPointer<SmartDownloadsTracker>::create(
        tracker, QSharedPointer<AbstractFailedDownloadsTracker>::create(tracker, infos), infos, parents);
    ExternalAppLauncherForFinishedDownloads launcher{infos, smart};
    QTemporaryDir dir;
    QString program;

    LauncherRig()
    {
        QDir().mkpath(dir.filePath("bin"));
        program = writeScript(dir.filePath("bin"), "record",
                              "t=$(mktemp \"$0.XXXXXX\"); pwd > \"$t\"; "
                              "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"$t\"; mv \"$t\" \"$t.out\"");
    }

    void addDownload(qint64 id, const QString& folder, const QStringList& files, int destinationType = DdtFolder)
    {
        infos->add(id, folderDownloadRecord(folder, files, destinationType));
    }

    // What each run wrote, working folder first, in no particular order.
    QList<QStringList> runs() const
    {
        QList<QStringList> result;
        const QDir bin(dir.filePath("bin"));
        for (const QString& name : bin.entryList({"*.out"}, QDir::Files))
            result << readAllText(bin.filePath(name)).split('\n', Qt::SkipEmptyParts);
        return result;
    }

    // Waits for that many runs in all, then a little longer for any surplus.
    bool waitRuns(int count)
    {
        const bool reached = QTest::qWaitFor([&] { return runs().size() >= count; }, 5000);
        QTest::qWait(150);
        return reached && runs().size() == count;
    }
};
} // namespace

class TestFinishedAppLauncher : public QObject
{
    Q_OBJECT
private slots:
    void pathReachesProgramAsOneArgument()
    {
        LauncherRig rig;
        const QString d = rig.dir.filePath("D l");
        rig.addDownload(1, d, {"a b.zip"});
        rig.addDownload(2, d, {"x", "y"});
        rig.addDownload(3, d, {});
        rig.addDownload(4, d, {"mem.bin"}, DdtMemory);
        rig.addDownload(5, d, {"it's \"q\" -y"});
        rig.launcher.setApp(rig.program, "/open %path% /x %PATH%");
        rig.launcher.setEnabled(true);
        emit rig.smart->downloadsFinished({1, 2, 99, 3, 4, 5});
        QVERIFY(rig.waitRuns(4)); // none for the record-less and the in-memory ones
        const QList<QStringList> runs = rig.runs();
        const QSet<QStringList> distinct(runs.begin(), runs.end());
        QCOMPARE(distinct, (QSet<QStringList>{{d, "/open", d + "/a b.zip", "/x", "%PATH%"},
                                              {d, "/open", d, "/x", "%PATH%"},
                                              {d, "/open", d + "/it's \"q\" -y", "/x", "%PATH%"}}));
    }

    void bareNameIsFoundOnPathAndSwitchingKeepsTheProgram()
    {
        LauncherRig rig;
        const QString d = rig.dir.filePath("dl");
        rig.addDownload(1, d, {"-rf name"});
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(rig.dir.filePath("bin")) + ":" + oldPath);
        rig.launcher.setApp("record", "%path%");
        rig.launcher.setEnabled(true);
        emit rig.smart->downloadsFinished({1});
        QVERIFY(rig.waitRuns(1));
        QCOMPARE(rig.runs().at(0), (QStringList{d, d + "/-rf name"}));

        rig.launcher.setEnabled(false);
        emit rig.smart->downloadsFinished({1});
        rig.launcher.setEnabled(true); // the last program and template serve again
        emit rig.smart->downloadsFinished({1});
        QVERIFY(rig.waitRuns(2));
        QCOMPARE(rig.runs().at(1), rig.runs().at(0));
        qputenv("PATH", oldPath);

        rig.launcher.setApp(QString(), "%path%");
        emit rig.smart->downloadsFinished({1});
        rig.launcher.setApp(rig.program, QString());
        emit rig.smart->downloadsFinished({1});
        QVERIFY(rig.waitRuns(2));
    }

    void settersFromAnotherThreadArriveQueued()
    {
        LauncherRig rig;
        rig.addDownload(1, rig.dir.filePath("dl"), {"f"});
        QThread* other = QThread::create([&] {
            rig.launcher.setApp(rig.program, "%path%");
            rig.launcher.setEnabled(true);
        });
        other->start();
        QVERIFY(other->wait(5000));
        delete other;
        emit rig.smart->downloadsFinished({1}); // the settings still wait in the event queue
        QVERIFY(rig.waitRuns(0));
        emit rig.smart->downloadsFinished({1});
        QVERIFY(rig.waitRuns(1));
    }
};

QTEST_GUILESS_MAIN(TestFinishedAppLauncher)
#include "tst_finishedapplauncher.moc"
