/*
 * Drives a list model that shows a download's file tree as flat rows, and checks which rows, role
 * values and signals come out of it and which priority changes it asks for. A test builds a
 * record, hands it to a fixture that puts a keeper, the model and Qt's model tester together, and
 * then reads rows as short strings such as "A@0+". Edits go in through setData or the select,
 * filter and sort calls, and come back out either as model signals or as priority calls held by a
 * recorder. The model does part of its work from the event loop, so a test has to process events
 * or wait on a signal spy before it compares rows.
 */
#include "download/abstractuidownloadfilestreeaslistmodel.h"
#include "recordinginfochanger.h"
#include "uitestkeepers.h"

#include <QAbstractItemModelTester>
#include <QtTest>
#include <memory>

namespace {

using Model = AbstractUiDownloadFilesTreeAsListModel;
using PriorityCall = RecordingInfoChanger::PriorityCall;

// A model over a real keeper, watched by Qt's model tester.
struct TreeFixture
{
    // Members are destroyed in reverse order, so the tester goes first, then the model it watches,
    // then the keepers whose manager the model was given. Keep this order when adding members.
    UiTestKeepers keepers;
    std::unique_ptr<Model> model;
    std::unique_ptr<QAbstractItemModelTester> tester;

    // Must run before the other helpers that use the model, because the pointer is null until
    // then. The record is stored under id 1, the same id that recorder() and the tests'
    // keepers.update() calls use.
    void make(const AbstractDownloadPersistentInfo& record)
    {
        keepers.add(1, record);
        model = std::make_unique<Model>(keepers.manager(1));
        // In QtTest mode a broken model rule, such as a wrong row count around an insert, is
        // reported as a failure of the running test.
        tester = std::make_unique<QAbstractItemModelTester>(model.get(),
                                                            QAbstractItemModelTester::FailureReportingMode::QtTest);
    }
    QSharedPointer<RecordingInfoChanger> recorder() { return keepers.changers->recorder(1); }

    // "name@level" per visible row, "+" after an open folder.
    QStringList rows() const
    {
        QStringList result;
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row);
            QString text = index.data(Model::NameRole).toString() + QLatin1Char('@')
                           + QString::number(index.data(Model::LevelRole).toInt());
            if (index.data(Model::IsOpenedRole).toBool())
                text += QLatin1Char('+');
            result << text;
        }
        return result;
    }
    // Returns the first visible row with this name, so a name used in two folders finds the upper
    // one. Rows inside closed folders or filtered out are not found and give -1.
    int rowOf(const QString& name) const
    {
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->index(row).data(Model::NameRole).toString() == name)
                return row;
        }
        return -1;
    }
    // A name that is not visible turns into an invalid index, which setData refuses with false. A
    // check that expects false therefore needs a name that is really on show.
    bool set(const QString& name, const QVariant& value, int role)
    {
        return model->setData(model->index(rowOf(name)), value, role);
    }
};

// Priority 0 means the file is not downloaded, and a size of -1 stands for an unknown size.
AbstractDownloadFileInfo prioritized(const QString& path, int priority, qint64 size = 100)
{
    AbstractDownloadFileInfo file = UiTestRecords::file(path, size);
    file.priority = priority;
    return file;
}

} // namespace

// Qt Test runs each private slot as a test of its own, and each one builds its own fixture, so no
// state passes between them.
class TstUiFilesTreeModel : public QObject
{
    Q_OBJECT

private slots:
    void foldersOpenAndCloseWithOneStructuralSignal()
    {
        TreeFixture f;
        // File indexes follow the order of the record, not of the rows: z.txt is 0, A/x.bin is 1
        // and A/B/y.bin is 2. Top-level folders start open and deeper ones closed, which is why B
        // has no plus sign.
        f.make(UiTestRecords::withPaths({"z.txt", "A/x.bin", "A/B/y.bin"}));
        QCOMPARE(f.rows(), (QStringList{"A@0+", "B@1", "x.bin@1", "z.txt@0"}));
        QCOMPARE(f.model->index(0).data(Model::FolderRole).toBool(), true);
        QCOMPARE(f.model->index(2).data(Model::FileIndexRole).toInt(), 1);

        QSignalSpy inserted(f.model.get(), &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(f.model.get(), &QAbstractItemModel::rowsRemoved);
        QVERIFY(f.set("B", true, Model::IsOpenedRole));
        // Lets work the model has queued run before the signals are counted.
        QCoreApplication::processEvents();
        QCOMPARE(inserted.count(), 1);
        // Arguments 1 and 2 of the signal are the first and last row. B is at row 1, so its only
        // child arrives as row 2.
        QCOMPARE(inserted[0][1].toInt(), 2);
        QCOMPARE(inserted[0][2].toInt(), 2);
        QCOMPARE(f.rows(), (QStringList{"A@0+", "B@1+", "y.bin@2", "x.bin@1", "z.txt@0"}));

        QVERIFY(f.set("A", false, Model::IsOpenedRole));
        QCoreApplication::processEvents();
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed[0][1].toInt(), 1);
        // Closing A takes away B, y.bin and x.bin, rows 1 to 3, in one signal, although they lie
        // on two levels.
        QCOMPARE(removed[0][2].toInt(), 3);
        QCOMPARE(f.rows(), (QStringList{"A@0", "z.txt@0"}));

        QVERIFY(f.set("A", true, Model::IsOpenedRole));
        QCoreApplication::processEvents();
        QCOMPARE(inserted.count(), 2);
        // B is still open after its parent was closed and reopened, so a folder's open state
        // outlives its row.
        QCOMPARE(f.rows(), (QStringList{"A@0+", "B@1+", "y.bin@2", "x.bin@1", "z.txt@0"}));
        // The same state again is accepted and changes nothing.
        QVERIFY(f.set("A", true, Model::IsOpenedRole));
        QCoreApplication::processEvents();
        QCOMPARE(inserted.count(), 2);
    }

    void folderValues()
    {
        TreeFixture f;
        AbstractDownloadFileInfo unknown = prioritized("M/u.bin", 0, -1);
        f.make(UiTestRecords::withFiles({prioritized("F/a", 10), prioritized("F/b", 20), prioritized("G/a", 10),
                                         prioritized("G/b", 0), prioritized("H/a", 10, -1), unknown,
                                         prioritized("M/k.bin", 10, 50)}));
        const QModelIndex folderF = f.model->index(f.rowOf("F"));
        // The files have priorities 10 and 20, and a folder with mixed priorities reports -1.
        // Neither is 0, so the "don't download" flag stays false.
        QCOMPARE(folderF.data(Model::PriorityRole).toInt(), -1);
        QCOMPARE(folderF.data(Model::ChildrenHasDontDownloadPriorityRole).toBool(), false);
        const QModelIndex folderG = f.model->index(f.rowOf("G"));
        QCOMPARE(folderG.data(Model::PriorityRole).toInt(), -1);
        QCOMPARE(folderG.data(Model::ChildrenHasDontDownloadPriorityRole).toBool(), true);
        // Only G/a, with priority 10 and size 100, counts as selected; G/b has priority 0.
        QCOMPARE(folderG.data(Model::SelectedSizeRole).toLongLong(), 100);
        QCOMPARE(folderG.data(Model::SelectedForDownloadRole).toInt(), int(AbstractDownloadsUi::PartiallySelectedForDownload));
        QCOMPARE(f.model->index(f.rowOf("H")).data(Model::SizeRole).toLongLong(), -1);
        const QModelIndex folderM = f.model->index(f.rowOf("M"));
        // One unknown size makes the folder's whole size unknown. The selected size is still 50,
        // because the file of unknown size has priority 0 and is left out of that sum.
        QCOMPARE(folderM.data(Model::SizeRole).toLongLong(), -1);
        QCOMPARE(folderM.data(Model::SelectedSizeRole).toLongLong(), 50);
        // Roles outside the table and rows outside the list.
        QVERIFY(!folderM.data(Qt::DisplayRole).isValid());
        QVERIFY(!f.model->data(f.model->index(0).siblingAtRow(999), Model::NameRole).isValid());
        QCOMPARE(f.model->roleNames().value(Model::SelectedForDownloadRole), QByteArray("selectedForDownload"));
        QVERIFY(f.model->flags(folderM) & Qt::ItemIsEditable);
    }

    void checkingAndUncheckingSendContiguousRanges()
    {
        TreeFixture f;
        QList<AbstractDownloadFileInfo> files;
        for (int i = 0; i < 4; ++i)
            files << prioritized(QStringLiteral("other/f%1").arg(i), 10);
        files << prioritized("F/p4", 0) << prioritized("F/p5", 20) << prioritized("F/p6", 0);
        f.make(UiTestRecords::withFiles(files));
        QVERIFY(f.set("F", AbstractDownloadsUi::FullySelectedForDownload, Model::SelectedForDownloadRole));
        // Each call holds first file index, last file index and priority. File 5 already has
        // priority 20, so checking the folder skips it and the range 4 to 6 splits into two calls
        // with priority 10.
        QCOMPARE(f.recorder()->priorityCalls, (QList<PriorityCall>{{4, 4, 10}, {6, 6, 10}}));

        f.recorder()->clear();
        QVERIFY(f.set("other", AbstractDownloadsUi::IsNotSelectedForDownload, Model::SelectedForDownloadRole));
        QCOMPARE(f.recorder()->priorityCalls, (QList<PriorityCall>{{0, 3, 0}}));

        f.recorder()->clear();
        QVERIFY(f.set("F", 9, Model::PriorityRole));
        // An explicit priority overwrites the files' own values, so file 5 is included this time
        // and one range is enough.
        QCOMPARE(f.recorder()->priorityCalls, (QList<PriorityCall>{{4, 6, 9}}));

        // A file row: checking leaves a chosen priority alone.
        f.recorder()->clear();
        QVERIFY(f.set("p5", 1, Model::SelectedForDownloadRole));
        QVERIFY(f.set("p4", 1, Model::SelectedForDownloadRole));
        // p5 has priority 20 and causes no call. p4 does cause one although earlier steps already
        // asked for 10 and 9, since recorded calls do not change the record the model reads.
        QCOMPARE(f.recorder()->priorityCalls, (QList<PriorityCall>{{4, 4, 10}}));

        f.recorder()->clear();
        // F is visible, so these refusals come from the value or the role: 2 cannot be set as a
        // check state, nor can text, and the name is read-only.
        QVERIFY(!f.set("F", 2, Model::SelectedForDownloadRole));
        QVERIFY(!f.set("F", QStringLiteral("yes"), Model::SelectedForDownloadRole));
        QVERIFY(!f.set("F", 3, Model::NameRole));
        QVERIFY(!f.model->setData(QModelIndex(), 1, Model::SelectedForDownloadRole));
        QCOMPARE(f.recorder()->priorityCalls.size(), 0);
    }

    void uncheckingFilesTwoToNineIsOneCall()
    {
        TreeFixture f;
        QList<AbstractDownloadFileInfo> files{prioritized("a.bin", 10), prioritized("b.bin", 10)};
        for (int i = 2; i <= 9; ++i)
            files << prioritized(QStringLiteral("D/f%1").arg(i), 10);
        f.make(UiTestRecords::withFiles(files));
        QVERIFY(f.set("D", 0, Model::SelectedForDownloadRole));
        // Files 2 to 9 have neighbouring indexes and the same new priority, so eight files need a
        // single call.
        QCOMPARE(f.recorder()->priorityCalls, (QList<PriorityCall>{{2, 9, 0}}));
    }

    void filteredFolderActsOnItsHiddenFilesToo()
    {
        TreeFixture f;
        f.make(UiTestRecords::withPaths({"F/a.mp4", "F/b.txt", "c.txt"}));
        QSignalSpy reset(f.model.get(), &QAbstractItemModel::modelReset);
        f.model->setFilterByName(QStringLiteral("MP4"));
        // The filter is applied later from the event loop. Matching ignores case, as "MP4" finds
        // a.mp4.
        QVERIFY(reset.wait());
        QCOMPARE(f.rows(), (QStringList{"F@0+", "a.mp4@1"}));
        QVERIFY(f.set("F", 0, Model::SelectedForDownloadRole));
        // b.txt, index 1, is hidden by the filter, yet the range still runs from 0 to 1.
        QCOMPARE(f.recorder()->priorityCalls, (QList<PriorityCall>{{0, 1, 0}}));

        // A folder whose own name matches shows all it holds.
        f.model->setFilterByName(QStringLiteral("f"));
        QVERIFY(reset.wait());
        QCOMPARE(f.rows(), (QStringList{"F@0+", "a.mp4@1", "b.txt@1"}));
        f.model->setFilterByName(QStringLiteral("nothing"));
        QVERIFY(reset.wait());
        QCOMPARE(f.model->rowCount(), 0);
    }

    void selectAllAndNoneActOnEveryTopLevelRow()
    {
        TreeFixture f;
        f.make(UiTestRecords::withFiles({prioritized("A/a1", 0), prioritized("A/a2", 20), prioritized("b", 0),
                                         prioritized("C/c", 10)}));
        QCOMPARE(f.rows(), (QStringList{"A@0+", "a1@1", "a2@1", "b@0", "C@0+", "c@1"}));
        f.model->selectAllToDownload();
        // Only files at priority 0 are raised to 10: a1 at index 0 and b at index 2. a2 and c keep
        // their 20 and 10.
        QCOMPARE(f.recorder()->priorityCalls, (QList<PriorityCall>{{0, 0, 10}, {2, 2, 10}}));
        f.recorder()->clear();
        f.model->selectNoneToDownload();
        // Ranges are built per top-level row and not joined across rows, so A, b and C give three
        // calls though indexes 0 to 3 are contiguous. Unlike checking, this also sends files
        // already at 0, such as a1 and b.
        QCOMPARE(f.recorder()->priorityCalls, (QList<PriorityCall>{{0, 1, 0}, {2, 2, 0}, {3, 3, 0}}));

        TreeFixture empty;
        empty.make(UiTestRecords::withFiles({}));
        empty.model->selectAllToDownload();
        empty.model->selectNoneToDownload();
        QCOMPARE(empty.recorder()->callsCount(), 0);
        QCOMPARE(empty.model->rowCount(), 0);
    }

    void recordChangesRefreshRowsInPlace()
    {
        TreeFixture f;
        AbstractDownloadPersistentInfo record = UiTestRecords::withFiles(
            {UiTestRecords::file("D/a.bin", 100, {0}), UiTestRecords::file("D/b.bin", 100, {0}),
             UiTestRecords::file("c.bin", 100, {0})});
        f.make(record);
        QSignalSpy changed(f.model.get(), &QAbstractItemModel::dataChanged);
        QSignalSpy reset(f.model.get(), &QAbstractItemModel::modelReset);
        record.files[1].sections[0].done = 50;
        f.keepers.update(1, record);
        // The second, identical update makes a burst; both must end up in one round of
        // dataChanged.
        f.keepers.update(1, record);
        QVERIFY(changed.wait());
        // Gives a late extra signal time to show up before the count.
        QTest::qWait(50);
        // The folder and b.bin, each with the roles that changed, once for the burst.
        QCOMPARE(changed.count(), 2);
        QCOMPARE(f.rows(), (QStringList{"c.bin@0", "D@0+", "a.bin@1", "b.bin@1"}));
        QCOMPARE(changed[0][0].toModelIndex().row(), 1);
        QCOMPARE(changed[0][2].value<QList<int>>(), QList<int>{Model::ProgressRole});
        QCOMPARE(changed[1][0].toModelIndex().row(), 3);
        QCOMPARE(changed[1][2].value<QList<int>>(), QList<int>{Model::ProgressRole});
        // The folder's progress is taken over all its files: 50 of 200 bytes done is 25 percent,
        // while b.bin itself is at 50 of 100.
        QCOMPARE(f.model->index(1).data(Model::ProgressRole).toInt(), 25);
        QCOMPARE(f.model->index(3).data(Model::ProgressRole).toInt(), 50);

        // A rename inside the folder keeps the row in place.
        changed.clear();
        record.files[0].path = QStringLiteral("D/z.bin");
        f.keepers.update(1, record);
        QVERIFY(changed.wait());
        // z.bin stays above b.bin although sorting by name would swap them. A rename only
        // refreshes the row, so the list does not jump.
        QCOMPARE(f.rows(), (QStringList{"c.bin@0", "D@0+", "z.bin@1", "b.bin@1"}));
        QCOMPARE(reset.count(), 0);

        // A move to another folder rebuilds with the default open state.
        QVERIFY(f.set("D", false, Model::IsOpenedRole));
        QCoreApplication::processEvents();
        record.files[2].path = QStringLiteral("E/F/c.bin");
        f.keepers.update(1, record);
        QVERIFY(reset.wait());
        // D was closed just before and is open again, and b.bin now sorts before z.bin, so the
        // rebuild starts afresh. The new nested folder F is closed by default.
        QCOMPARE(f.rows(), (QStringList{"D@0+", "b.bin@1", "z.bin@1", "E@0+", "F@1"}));
    }

    void sortByAndOrderInOneGoRebuildOnce()
    {
        TreeFixture f;
        f.make(UiTestRecords::withFiles({UiTestRecords::file("D/file10", 5), UiTestRecords::file("D/file9", 50),
                                         UiTestRecords::file("D/E/x", 1)}));
        // Numbers inside names compare by value, which puts file9 before file10.
        QCOMPARE(f.rows(), (QStringList{"D@0+", "E@1", "file9@1", "file10@1"}));
        QVERIFY(f.set("E", true, Model::IsOpenedRole));
        QCoreApplication::processEvents();
        QSignalSpy reset(f.model.get(), &QAbstractItemModel::modelReset);
        f.model->setSortBy(AbstractDownloadsUi::SortBySize);
        f.model->setSortOrder(Qt::DescendingOrder);
        f.model->setSortBy(AbstractDownloadsUi::SortBySize);
        // Three setter calls, the last one repeating a value, are gathered into one rebuild. The
        // wait that follows would let a second reset be seen.
        QVERIFY(reset.wait());
        QTest::qWait(30);
        QCOMPARE(reset.count(), 1);
        // Sizes run 50, 5 and 1, with E counted by its content. E stays open, so re-sorting keeps
        // the open state that a moved file resets.
        QCOMPARE(f.rows(), (QStringList{"D@0+", "file9@1", "file10@1", "E@1+", "x@2"}));
    }

    // Feeds in odd input: progress above the size and below zero, doubled and leading separators,
    // empty paths and repeated names. The checks are mostly that the model holds together, not
    // what each row looks like.
    void recordsAsServersAndDatabasesGiveThem()
    {
        TreeFixture f;
        AbstractDownloadFileInfo overDone = UiTestRecords::file("A\\\\over.bin", 100, {400});
        AbstractDownloadFileInfo negative = UiTestRecords::file("A/neg.bin", 100, {-50});
        f.make(UiTestRecords::withFiles({overDone, negative, UiTestRecords::file("A/../up.bin", -1),
                                         UiTestRecords::file("/lead//twice/", 10), UiTestRecords::file("dup", 1),
                                         UiTestRecords::file("dup", 1), UiTestRecords::file("dup/inner", 1),
                                         UiTestRecords::file("", 3), UiTestRecords::file("//", 3)}));
        QVERIFY(f.model->rowCount() > 0);
        // ".." is kept as an ordinary folder name under A and is not resolved to the parent.
        QVERIFY(f.rows().contains("..@1"));
        // Two files and one folder share the name "dup" and each keeps its own row. The pattern
        // has no end mark, so it also matches the folder's "dup@0+".
        QCOMPARE(f.rows().filter(QRegularExpression("^dup@0")).size(), 3);
        for (int row = 0; row < f.model->rowCount(); ++row)
            QVERIFY(f.model->index(row).data(Model::ProgressRole).isValid());
        // Opening every folder and a record that loses its files keep the model sound.
        for (int row = 0; row < f.model->rowCount(); ++row) {
            if (f.model->index(row).data(Model::FolderRole).toBool())
                f.model->setData(f.model->index(row), true, Model::IsOpenedRole);
        }
        QCoreApplication::processEvents();
        QSignalSpy reset(f.model.get(), &QAbstractItemModel::modelReset);
        f.keepers.update(1, UiTestRecords::withFiles({}));
        QVERIFY(reset.wait());
        QCOMPARE(f.model->rowCount(), 0);
    }

    // With a null manager the model acts as an empty list, and selecting all has to return without
    // touching a manager.
    void withoutAManager()
    {
        Model model(nullptr);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 0);
        model.selectAllToDownload();
    }
};

// Supplies main() with an application object, which the event processing and signal waits above
// depend on. The .moc include below is needed because the Q_OBJECT class is defined in a source
// file and not in a header.
QTEST_MAIN(TstUiFilesTreeModel)
#include "tst_uifilestreemodel.moc"
