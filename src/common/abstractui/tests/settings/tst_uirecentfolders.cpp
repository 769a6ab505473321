/*
 * Checks the list of recently chosen folders, first in memory and then stored in the database. A
 * chosen folder goes to the front and the list is cut to 15, while setList keeps what it is given,
 * however long. listChanged is expected once for a real change and not at all otherwise. The
 * stored variant is tested by building it twice over one database with a reopen between, so that
 * the second can only know what was written.
 */
#include <QtTest>

#include "appmiscdata.h"
#include "qt/db/qtappmiscdatacachedsqltable.h"
#include "settings/uirecentfoldersindb.h"
#include "testdatabase.h"

// The recently chosen folders: the order and limit rules, calls from other
// threads, and the list kept in a real misc-data table across restarts.
class TstUiRecentFolders : public QObject
{
    Q_OBJECT
private slots:
    void chosenFolderRules_data();
    void chosenFolderRules();
    void setListAndRemove();
    void otherThreadCallsArriveInOrder();
    void survivesRestart();
    void storedValueOfOtherTypeReadsEmpty();
};

namespace {

QStringList folders(int count, const QString& prefix = QStringLiteral("/f"))
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << prefix + QString::number(i);
    return list;
}

// Builds a new cached table on each call, so a second caller reads the database and not values
// cached for the first.
QSharedPointer<AppMiscData> miscData(TestDatabase& database)
{
    return QSharedPointer<AppMiscData>::create(QSharedPointer<QtAppMiscDataCachedSqlTable>::create(database.db()));
}

} // namespace

void TstUiRecentFolders::chosenFolderRules_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<bool>("signalled");
    const QStringList three{"/a", "/b", "/c"};
    QTest::newRow("already first") << three << "/a" << three << false;
    QTest::newRow("third moves up") << three << "/c" << QStringList{"/c", "/a", "/b"} << true;
    QTest::newRow("empty text") << three << "" << three << false;
    QTest::newRow("trailing slash is another") << three << "/a/" << QStringList{"/a/", "/a", "/b", "/c"} << true;
    QTest::newRow("case counts") << QStringList{"/Down"} << "/down" << QStringList{"/down", "/Down"} << true;
    // Only the /b at index 1 is taken out before /b goes to the front; the one at index 3 stays,
    // so duplicates are not cleaned up.
    QTest::newRow("only the first equal goes") << QStringList{"/a", "/b", "/c", "/b"} << "/b"
                                               << QStringList{"/b", "/a", "/c", "/b"} << true;
    const QStringList full = folders(15);
    QTest::newRow("15 + new drops the last") << full << "/new" << (QStringList{"/new"} + full.mid(0, 14)) << true;
    QTest::newRow("15 with the last chosen") << full << "/f14" << (QStringList{"/f14"} + full.mid(0, 14)) << true;
    // Sixteen plus /new would be 17, and the cut to 15 drops both /f14 and /f15, so one choice can
    // remove more than one entry.
    const QStringList sixteen = folders(16);
    QTest::newRow("16 + new leaves 15") << sixteen << "/new" << (QStringList{"/new"} + sixteen.mid(0, 14)) << true;
}

void TstUiRecentFolders::chosenFolderRules()
{
    QFETCH(QStringList, before);
    QFETCH(QString, chosen);
    QFETCH(QStringList, after);
    QFETCH(bool, signalled);
    UiRecentFoldersInMemory recent(before);
    QSignalSpy changed(&recent, &AbstractUiRecentFolders::listChanged);
    recent.onUserChosenFolder(chosen);
    QCOMPARE(recent.list(), after);
    QCOMPARE(changed.count(), signalled ? 1 : 0);
    QVERIFY(recent.list().size() <= qMax(int(before.size()), UiRecentFoldersInMemory::Limit));
}

void TstUiRecentFolders::setListAndRemove()
{
    UiRecentFoldersInMemory recent({"/a"});
    QSignalSpy changed(&recent, &AbstractUiRecentFolders::listChanged);
    // 22 entries with /f1 twice and an empty text: setList applies neither the limit nor a filter.
    const QStringList many = folders(20) + QStringList{"/f1", ""};
    recent.setProperty("list", many); // the QML write
    QCOMPARE(recent.list(), many);
    recent.setList(many);
    QCOMPARE(changed.count(), 1);

    recent.removeFolder("/missing");
    QCOMPARE(changed.count(), 1);
    recent.removeFolder("/f1");
    QCOMPARE(changed.count(), 2);
    QCOMPARE(recent.list().count("/f1"), 1);

    // 16 set whole stay 16; a new choice then leaves 15.
    recent.setList(folders(16));
    QCOMPARE(recent.list().size(), 16);
    recent.onUserChosenFolder("/new");
    QCOMPARE(recent.list(), QStringList{"/new"} + folders(16).mid(0, 14));
}

void TstUiRecentFolders::otherThreadCallsArriveInOrder()
{
    UiRecentFoldersInMemory recent;
    QSignalSpy changed(&recent, &AbstractUiRecentFolders::listChanged);
    QThread* worker = QThread::create([&recent] {
        recent.setList({"/x", "/y"});
        recent.onUserChosenFolder("/y");
        recent.removeFolder("/x");
    });
    worker->start();
    QVERIFY(worker->wait(5000));
    delete worker;
    QCOMPARE(changed.count(), 0); // re-posted, not run in the worker
    // The queued calls run once the event loop turns: /x, /y becomes /y, /x and then /y. Each step
    // changes the list, hence three signals.
    QTRY_COMPARE(changed.count(), 3);
    QCOMPARE(recent.list(), QStringList{"/y"});
}

void TstUiRecentFolders::survivesRestart()
{
    TestDatabase database;
    {
        UiRecentFoldersInDb recent(miscData(database));
        QCOMPARE(recent.list(), QStringList());
        recent.setList(folders(16));
        recent.onUserChosenFolder("/chosen");
    }
    // The first object is gone by now, so the list below comes from the table: 15 entries, /chosen
    // and /f0 to /f13.
    database.reopen();
    UiRecentFoldersInDb again(miscData(database));
    QCOMPARE(again.list(), QStringList{"/chosen"} + folders(14));
}

void TstUiRecentFolders::storedValueOfOtherTypeReadsEmpty()
{
    TestDatabase database;
    auto table = QSharedPointer<QtAppMiscDataCachedSqlTable>::create(database.db());
    // QVariant would turn this text into a list of one entry, so the class has to look at the
    // stored type to read it as empty.
    QVERIFY(table->write("recentFolders", QStringLiteral("/not/a/list")));
    UiRecentFoldersInDb recent(QSharedPointer<AppMiscData>::create(table));
    QCOMPARE(recent.list(), QStringList());
}

QTEST_GUILESS_MAIN(TstUiRecentFolders)
#include "tst_uirecentfolders.moc"
