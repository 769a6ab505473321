#include "filetestsupport.h"
#include "qtfilestracker.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using Names = QSet<QString>;

class TestFilesTracker : public QObject
{
    Q_OBJECT
private slots:
    void reportsChanges()
    {
        QTemporaryDir dir;
        filetest::writeFile(dir.filePath("a.torrent"), "a");
        filetest::writeFile(dir.filePath("B.TORRENT"), "b");
        filetest::writeFile(dir.filePath("c.txt"), "c");

        QtFilesTracker known(dir.path(), "torrent", {"a.torrent", "B.TORRENT"}, true);
        QSignalSpy knownChanged(&known, &QtFilesTracker::changed);
        known.refresh();
        QCOMPARE(knownChanged.size(), 0);

        QtFilesTracker tracker(dir.path(), "torrent", {"a.torrent", "B.TORRENT"}, false);
        QSignalSpy state(&tracker, &QtFilesTracker::stateChanged);
        QSignalSpy changed(&tracker, &QtFilesTracker::changed);
        tracker.refresh(); // first report even without changes
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).at(1).value<Names>(), Names());
        QCOMPARE(state.at(0).at(0).value<Names>(), (Names{"a.torrent", "B.TORRENT"}));

        QFile::rename(dir.filePath("a.torrent"), dir.filePath("A.torrent")); // case counts
        filetest::writeFile(dir.filePath("d.torrent"), "d");
        tracker.refresh();
        QCOMPARE(changed.size(), 2);
        QCOMPARE(changed.at(1).at(1).value<Names>(), (Names{"A.torrent", "d.torrent"}));
        QCOMPARE(changed.at(1).at(2).value<Names>(), Names{"a.torrent"});

        tracker.refresh();
        QCOMPARE(changed.size(), 2);

        QVERIFY(QDir(dir.path()).removeRecursively());
        tracker.refresh(); // a missing folder changes nothing
        QCOMPARE(changed.size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestFilesTracker)
#include "tst_filestracker.moc"
