/*
 * Checks that rarely shown parts of a download row exist only while they are needed, by looking at
 * the item of the Loader that stands in for each. Each case starts its own server and session,
 * adds unstarted downloads through the shared helper, finds the Loaders by object name below the
 * row, and then brings the part in and out, by pointer in the classic look and by the model's
 * check state in version 2. Server files must be registered before the helper runs, and both cases
 * end by requiring that QML gave no warnings.
 */
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include "models/abstractuidownloadsmodel.h"
#include "shellsession.h"
#include "wwwtestserver.h"
#include "testrequiredtools.h"

namespace {

// A session over the interface version with `count` downloads of the server
// added unstarted, its window wide enough for every classic column.
bool startLazyPartsSession(ShellSession& session, const WwwTestServer& server, int version, int count)
{
    // Written before start(), so that the session comes up in the wanted version and needs no
    // switch.
    ShellSession::writeIni(session.iniPath(), {{QStringLiteral("uiVersion"), version}});
    if (!session.start() || !QTest::qWaitFor([&] { return session.isUiReady(); }, 20000))
        return false;
    session.window()->resize(1300, 760);
    for (int i = 0; i < count; ++i) {
        // The names run from /lazy0.bin to count - 1, so the caller must already serve that many
        // files; a download that cannot be built ends the helper with false.
        const qint64 request = session.buildDownload(
            QUrl(QString::fromLatin1(server.url(QStringLiteral("/lazy%1.bin").arg(i).toLatin1()))));
        if (request < 0)
            return false;
        session.addBuiltDownload(request, false);
    }
    return QTest::qWaitFor([&] { return session.downloadsModel()->rowCount() == count; }, 15000);
}

// Rows are named by download id and not by position, so the index is turned into an id first. Null
// while the row is not showing, which is why callers poll.
QQuickItem* lazyPartsRow(ShellSession& session, int index)
{
    return ShellSession::visibleItemNamed(
        QStringLiteral("downloadsListRow_%1").arg(session.downloadsModel()->idByIndex(index)));
}

// What a place (a Loader) made, or null while it is inactive.
QQuickItem* lazyPartsPlaced(QObject* place)
{
    return place ? place->property("item").value<QQuickItem*>() : nullptr;
}

} // namespace

// Parts of a list row that show only now and then (the speed cell's priority
// arrows and abort button, version 2's check mark) are made only while they show.
class TestQmlShellLazyRowParts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void priorityArrowsComeWithThePointerAndWork();
    void checkMarkOnlyInCheckedBoxes();
};

void TestQmlShellLazyRowParts::initTestCase()
{
    TEST_REQUIRE(ShellSession::displayMissingReason());
    ShellSession::prepareProcess();
}

void TestQmlShellLazyRowParts::cleanupTestCase()
{
    ShellSession::endProcess();
}

void TestQmlShellLazyRowParts::priorityArrowsComeWithThePointerAndWork()
{
    ShellSession::clearQmlWarnings();
    WwwTestServer server;
    server.serveFile("/lazy0.bin", QByteArray(4000, 'a'));
    ShellSession session;
    QVERIFY2(startLazyPartsSession(session, server, 1, 1), qPrintable(session.errorText()));
    QQuickWindow* window = session.window();
    const qint64 id = session.downloadsModel()->idByIndex(0);
    const auto priority = [&] {
        return session.eval(QStringLiteral("App.downloads.infos.info(%1).priority").arg(id)).toInt();
    };
    QCOMPARE(priority(), 10);
    QQuickItem* row = nullptr;
    QTRY_VERIFY((row = lazyPartsRow(session, 0)) != nullptr);
    auto* cell = qobject_cast<QQuickItem*>(ShellSession::findIn(row, QStringLiteral("downloadsSpeedCell")));
    QVERIFY(cell && cell->isVisible());
    // The Loaders stay for as long as the row does and only their item comes and goes, so they are
    // looked up once and asked again after each pointer move.
    QObject* arrows = ShellSession::findIn(cell, QStringLiteral("priorityArrowsPlace"));
    QObject* abort = ShellSession::findIn(cell, QStringLiteral("abortButtonPlace"));
    QVERIFY(arrows && abort);
    // Well below the single row at the top: in a window of 1300 by 760 this is the point (650,
    // 610). The pointer is put there first, as it might already be over the cell.
    const QPoint away(window->width() / 2, window->height() - 150);
    QTest::mouseMove(window, away);
    QTRY_VERIFY(!lazyPartsPlaced(arrows));
    QVERIFY(!lazyPartsPlaced(abort));

    QTest::mouseMove(window, cell->mapToScene(QPointF(cell->width() / 2, cell->height() / 2)).toPoint());
    QTRY_VERIFY(lazyPartsPlaced(arrows));
    QQuickItem* up = nullptr;
    // A loaded item is not enough for a click; the button must also be visible.
    QTRY_VERIFY((up = ShellSession::visibleItemBelow(cell, QStringLiteral("priorityUpButton"))) != nullptr);
    // The column widens to what the loaded arrows need.
    QTRY_VERIFY(cell->width() >= lazyPartsPlaced(arrows)->implicitWidth());
    QVERIFY(!ShellSession::screenshot(window, QStringLiteral("speed-cell-arrows-v1")).isEmpty());
    QTest::mouseClick(window, Qt::LeftButton, {}, up->mapToScene(QPointF(up->width() / 2, up->height() / 2)).toPoint());
    // One click up takes the priority from 10 to 20, and one down brings it back to 10, so both
    // arrows are shown to work.
    QTRY_COMPARE(priority(), 20);
    QQuickItem* down = ShellSession::visibleItemBelow(cell, QStringLiteral("priorityDownButton"));
    QVERIFY(down);
    QTest::mouseClick(window, Qt::LeftButton, {}, down->mapToScene(QPointF(down->width() / 2, down->height() / 2)).toPoint());
    QTRY_COMPARE(priority(), 10);

    QTest::mouseMove(window, away);
    QTRY_VERIFY(!lazyPartsPlaced(arrows));
    QVERIFY2(ShellSession::qmlWarnings().isEmpty(), qPrintable(ShellSession::qmlWarningsText()));
}

void TestQmlShellLazyRowParts::checkMarkOnlyInCheckedBoxes()
{
    ShellSession::clearQmlWarnings();
    WwwTestServer server;
    server.serveFile("/lazy0.bin", QByteArray(4000, 'a'));
    server.serveFile("/lazy1.bin", QByteArray(4000, 'b'));
    ShellSession session;
    QVERIFY2(startLazyPartsSession(session, server, 2, 2), qPrintable(session.errorText()));
    AbstractUiDownloadsModel* model = session.downloadsModel();
    QTRY_VERIFY(lazyPartsRow(session, 0) && lazyPartsRow(session, 1));
    // The row is looked up anew on each call, so no pointer to a replaced row is kept.
    const auto markIn = [&](int index) {
        return ShellSession::findIn(lazyPartsRow(session, index), QStringLiteral("checkMarkPlace"));
    };
    QVERIFY(markIn(0) && markIn(1));
    QVERIFY(!lazyPartsPlaced(markIn(0)) && !lazyPartsPlaced(markIn(1)));

    // Checked through the model and not by a click, so the test depends only on the row following
    // the model.
    model->setChecked(model->idByIndex(1), true);
    QTRY_VERIFY(lazyPartsPlaced(markIn(1)));
    QQuickItem* mark = lazyPartsPlaced(markIn(1));
    // A mark that is loaded but has no size would pass the check above and still show nothing.
    QVERIFY(mark->isVisible() && mark->width() > 4 && mark->height() > 4);
    // The other row must stay without a mark: the check state counts per row.
    QVERIFY(!lazyPartsPlaced(markIn(0)));
    QVERIFY(!ShellSession::screenshot(session.window(), QStringLiteral("check-mark-v2")).isEmpty());

    model->setChecked(model->idByIndex(1), false);
    QTRY_VERIFY(!lazyPartsPlaced(markIn(1)));
    QVERIFY2(ShellSession::qmlWarnings().isEmpty(), qPrintable(ShellSession::qmlWarningsText()));
}

QTEST_APPLESS_MAIN(TestQmlShellLazyRowParts)
#include "tst_qmlshelllazyrowparts.moc"
