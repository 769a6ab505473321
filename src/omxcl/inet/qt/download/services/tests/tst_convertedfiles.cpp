/*
 * Drives the updater that folds finished conversion tasks into the mp3 or mp4 part of a download's
 * companion record. Each test puts the updater over an in-memory store, passes convertTaskFinished
 * a task name and results per download, then reads the part back. A part holds a base folder and a
 * list of files, with paths relative to the base when they lie under it and absolute otherwise.
 * Results of successive calls accumulate in the same record, so the steps of the first test depend
 * on their order.
 */
#include "abstractdownloadpersistentinfos3updater.h"
#include "inet/qt/download/manager/abstractdownloadsinfos3access.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// The companion records in memory, as the engine's caching keeper answers.
class ConvertedFilesRecords : public AbstractDownloadsInfos3Access
{
public:
    QHash<qint64, AbstractDownloadPersistentInfo3> records;
    // Ids listed here are reported as not available, which is how a test withholds a record from
    // the updater.
    QSet<qint64> unavailable;
    // Counts writes, so a test can tell no update from an update that left the contents equal.
    int updates = 0;

    bool isInfoAvailable(qint64 id) const override { return !unavailable.contains(id); }
    // An id without a record answers with a default one, so a download's first conversion needs no
    // seeding.
    AbstractDownloadPersistentInfo3 availableInfo(qint64 id) const override { return records.value(id); }
    void update(qint64 id, const AbstractDownloadPersistentInfo3& info, quint64 fields) override
    {
        ++updates;
        // The index operator creates a default record for a new id before the masked fields are
        // merged into it.
        records[id].updateFields(info, fields);
    }
};

// The index is the file's place in the part's list, and the default error stands for success. The
// source path is fixed because no expected value depends on it.
DownloadFileConvertResult converted(int index, const QString& output, AbstractError error = {})
{
    return {index, QStringLiteral("/in/source"), output, error};
}

// Sizes are left out, so expected lists can be written as plain paths.
QStringList convertedPaths(const AbstractDownloadPersistentInfo3::Part& part)
{
    QStringList paths;
    for (const auto& f : part.files)
        paths << f.path;
    return paths;
}

} // namespace

class TstConvertedFiles : public QObject
{
    Q_OBJECT
private slots:
    void mp3ResultsRebasedOnTheTopFolder();
    void nothingChanges_data();
    void nothingChanges();
    void rootFolderAndSizes();
};

void TstConvertedFiles::mp3ResultsRebasedOnTheTopFolder()
{
    auto records = QSharedPointer<ConvertedFilesRecords>::create();
    AbstractDownloadPersistentInfos3Updater updater(records);
    updater.convertTaskFinished(1, "convertFilesToMp3",
                                {{5, {converted(2, "/out/sub/b.mp3"), converted(0, "/out/a.mp3")}}});
    // The results came in the order 2, 0 and are placed by index. The base is /out, the upper of
    // /out and /out/sub, and index 1, which had no result, is held by an empty path.
    AbstractDownloadPersistentInfo3::Part part = records->records.value(5).mp3;
    QCOMPARE(part.dir, QStringLiteral("/out"));
    QCOMPARE(convertedPaths(part), (QStringList{"./a.mp3", "", "./sub/b.mp3"}));
    // A placeholder has size -1, not 0.
    QCOMPARE(part.files.at(1).size, -1);
    QVERIFY(records->records.value(5).mp4.isEmpty());

    // Index 1 now fills the gap. The base follows the new result to /x, so entries under the old
    // base turn absolute: "./a.mp3" becomes "/out/a.mp3".
    updater.convertTaskFinished(2, "convertFilesToMp3", {{5, {converted(1, "/x/c.mp3")}}});
    part = records->records.value(5).mp3;
    QCOMPARE(part.dir, QStringLiteral("/x"));
    QCOMPARE(convertedPaths(part), (QStringList{"/out/a.mp3", "./c.mp3", "/out/sub/b.mp3"}));

    // Back to a folder above the absolute entries: they become relative again.
    updater.convertTaskFinished(3, "convertFilesToMp3", {{5, {converted(3, "/d.mp3")}}});
    // Everything lies under "/", so "/x/c.mp3" becomes "./x/c.mp3", and index 3 extends the list
    // to four.
    part = records->records.value(5).mp3;
    QCOMPARE(part.dir, QStringLiteral("/"));
    QCOMPARE(convertedPaths(part), (QStringList{"./out/a.mp3", "./x/c.mp3", "./out/sub/b.mp3", "./d.mp3"}));

    // A folder beside the base, and one whose name only starts like it.
    updater.convertTaskFinished(4, "convertFilesToMp4",
                                {{6, {converted(0, "/media/v/a.mp4"), converted(1, "/media/video/b.mp4"),
                                      converted(2, "/media/v/deep/c.mp4")}}});
    // "/media/video" starts with the letters of "/media/v" but is not inside it. A comparison that
    // ignored the separator would make its path relative.
    const AbstractDownloadPersistentInfo3::Part mp4 = records->records.value(6).mp4;
    QCOMPARE(mp4.dir, QStringLiteral("/media/v"));
    QCOMPARE(convertedPaths(mp4), (QStringList{"./a.mp4", "/media/video/b.mp4", "./deep/c.mp4"}));
    // One write per finished task, however many files it brought.
    QCOMPARE(records->updates, 4);
}

void TstConvertedFiles::nothingChanges_data()
{
    QTest::addColumn<QString>("task");
    QTest::addColumn<DownloadFilesConvertResults>("result");
    const AbstractError failed(1, "QtProcessError", "x,1");
    QTest::newRow("convertFiles") << "convertFiles" << DownloadFilesConvertResults{{5, {converted(0, "/o/a.mp3")}}};
    // Task names are compared with case.
    QTest::newRow("case differs") << "convertfilestomp3" << DownloadFilesConvertResults{{5, {converted(0, "/o/a.mp3")}}};
    QTest::newRow("all failed") << "convertFilesToMp3"
                                << DownloadFilesConvertResults{{5, {converted(0, "/o/a.mp3", failed),
                                                                     converted(1, "/o/b.mp3", failed)}}};
    QTest::newRow("no output path") << "convertFilesToMp3" << DownloadFilesConvertResults{{5, {converted(0, "")}}};
    QTest::newRow("negative index") << "convertFilesToMp3" << DownloadFilesConvertResults{{5, {converted(-1, "/o/a.mp3")}}};
    QTest::newRow("relative output") << "convertFilesToMp3" << DownloadFilesConvertResults{{5, {converted(0, "a.mp3")}}};
    // Download 9 is the one the test body marks as unavailable.
    QTest::newRow("record not at hand") << "convertFilesToMp3" << DownloadFilesConvertResults{{9, {converted(0, "/o/a.mp3")}}};
    QTest::newRow("no results") << "convertFilesToMp3" << DownloadFilesConvertResults{{5, {}}};
}

void TstConvertedFiles::nothingChanges()
{
    QFETCH(QString, task);
    QFETCH(DownloadFilesConvertResults, result);
    auto records = QSharedPointer<ConvertedFilesRecords>::create();
    // Download 5 starts with a filled part, so a result wrongly taken over would show as a changed
    // base or file list.
    records->records[5].mp3 = {"/before", {{"./x.mp3", 3}}};
    records->unavailable.insert(9);
    // A later write to the records detaches this copy, so it keeps the state from before the call.
    const auto before = records->records;
    AbstractDownloadPersistentInfos3Updater updater(records);
    updater.convertTaskFinished(1, task, result);
    QCOMPARE(records->updates, 0);
    QCOMPARE(records->records, before);
}

void TstConvertedFiles::rootFolderAndSizes()
{
    QTemporaryDir dir;
    QFile file(dir.filePath("song.mp3"));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(QByteArray(1234, 'x')) == 1234);
    // Closing flushes the buffered bytes; the size on disk is 1234 only from here on.
    file.close();
    auto records = QSharedPointer<ConvertedFilesRecords>::create();
    AbstractDownloadPersistentInfos3Updater updater(records);
    updater.convertTaskFinished(1, "convertFilesToMp4", {{1, {converted(0, "/a.mp4")}}});
    // For a file directly in the root, the base must stay "/" and not shrink to an empty string.
    QCOMPARE(records->records.value(1).mp4.dir, QStringLiteral("/"));
    QCOMPARE(convertedPaths(records->records.value(1).mp4), QStringList{"./a.mp4"});
    updater.convertTaskFinished(2, "convertFilesToMp3", {{2, {converted(0, file.fileName())}}});
    QCOMPARE(records->records.value(2).mp3.files.value(0).size, 1234);
    QCOMPARE(records->records.value(2).mp3.files.value(0).path, QStringLiteral("./song.mp3"));
}

QTEST_GUILESS_MAIN(TstConvertedFiles)
#include "tst_convertedfiles.moc"
