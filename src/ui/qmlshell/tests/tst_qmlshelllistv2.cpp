// The new interface's downloads list: the drop area below the rows, the
// scroll bar and the wheel, and the frame of stand-alone dialog windows; in
// vlt's module chain over downloads of a loopback server.
#include <QMimeData>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWheelEvent>
#include <QtTest>
#include <cmath>
#include <memory>

#include "appmodule/appmodule.h"
#include "cppqmlapp.h"
#include "cppqmlmodule.h"
#include "models/abstractuidownloadsmodel.h"
#include "shellsession.h"
#include "wwwtestserver.h"
#include "testrequiredtools.h"

namespace {

QQuickItem* listV2Item(const QString& name)
{
    return qobject_cast<QQuickItem*>(ShellSession::findObject(name));
}

// The ListView of the list, and the list's own root (its parent).
QQuickItem* listV2View()
{
    return listV2Item(QStringLiteral("downloadsListView"));
}

qreal listV2Real(QObject* object, const char* name)
{
    return object ? object->property(name).toReal() : -1;
}

// The point of `item` at its middle, in the window.
QPoint listV2Middle(QQuickItem* item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// A drag from outside the program carrying `url`, dropped at `at`, as the
// window system hands it to the window.
void listV2DropUrl(QQuickWindow* window, const QPoint& at, const QUrl& url)
{
    QMimeData mime;
    mime.setUrls({url});
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
}

void listV2Wheel(QQuickWindow* window, const QPoint& at, int angleDeltaY)
{
    QWheelEvent wheel(QPointF(at), window->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, angleDeltaY), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(window, &wheel);
}

// How far contentY stands from a whole row, in pixels.
qreal listV2OffRow(QQuickItem* view, qreal rowHeight)
{
    const qreal rest = std::fmod(view->property("contentY").toReal() - view->property("originY").toReal(), rowHeight);
    return std::min(std::abs(rest), std::abs(rowHeight - std::abs(rest)));
}

}  // namespace

class TestQmlShellListV2 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void dropAreaFillsTheRoomBelowTheRows();
    void clickBelowTheRowsClearsTheMarks_data();
    void clickBelowTheRowsClearsTheMarks();
    void dropOnTheListOpensNewDownload_data();
    void dropOnTheListOpensNewDownload();
    void screenshots_data();
    void screenshots();
    void wheelNotchesMoveWholeRows_data();
    void wheelNotchesMoveWholeRows();
    void scrollBarSnapsToARowOnRelease_data();
    void scrollBarSnapsToARowOnRelease();
    void standaloneHostFollowsTheTheme();

private:
    QVariant eval(const QString& expression) { return m_session->eval(expression); }
    // Adds stopped downloads of the server until the list holds `count` rows.
    bool ensureRows(int count);
    // The window's height changed by `delta` pixels, and the list laid out again.
    void growWindow(int delta);

    std::unique_ptr<WwwTestServer> m_server;
    std::unique_ptr<ShellSession> m_session;
    int m_served = 0;
    // Where the list's view starts in a window that started in version 2.
    int m_listTop = -1;
};

void TestQmlShellListV2::initTestCase()
{
    TEST_REQUIRE(ShellSession::displayMissingReason());
    ShellSession::prepareProcess();
    m_server = std::make_unique<WwwTestServer>();
    m_session = std::make_unique<ShellSession>();
    ShellSession::writeIni(m_session->iniPath(), {{QStringLiteral("uiVersion"), 2}, {QStringLiteral("theme"), "light"}});
    QVERIFY2(m_session->start(), qPrintable(m_session->errorText()));
    QTRY_VERIFY_WITH_TIMEOUT(m_session->isUiReady(), 30000);
    QTRY_VERIFY(m_session->showsDownloadsPage());
    QCOMPARE(eval("appWindow.uiver").toInt(), 2);
    m_session->window()->resize(1000, 800);
    QVERIFY(ensureRows(3));
    m_listTop = qRound(listV2View()->mapToScene(QPointF(0, 0)).y());
}

void TestQmlShellListV2::cleanupTestCase()
{
    m_session.reset();
    m_server.reset();
    ShellSession::endProcess();
}

void TestQmlShellListV2::init()
{
    ShellSession::clearQmlWarnings();
}

void TestQmlShellListV2::cleanup()
{
    QTest::qWait(50);
    QVERIFY2(ShellSession::qmlWarnings().isEmpty(), qPrintable(ShellSession::qmlWarningsText()));
}

bool TestQmlShellListV2::ensureRows(int count)
{
    AbstractUiDownloadsModel* model = m_session->downloadsModel();
    if (!model)
        return false;
    if (m_served >= count)
        return true;
    while (m_served < count) {
        const QByteArray path = "/rows/file-" + QByteArray::number(++m_served) + ".bin";
        m_server->serveFile(path, QByteArray(1000 + m_served, 'r'));
        const qint64 request = m_session->buildDownload(QUrl(QString::fromLatin1(m_server->url(path))));
        if (request < 0)
            return false;
        m_session->addBuiltDownload(request, false);
    }
    if (!QTest::qWaitFor([&] { return model->rowCount() >= count; }, 15000)
        || !QTest::qWaitFor([&] { return listV2View() && listV2View()->property("count").toInt() >= count; }, 5000))
        return false;
    // A new download becomes current and its row is scrolled to for up to a second.
    QTest::qWait(1200);
    return true;
}

void TestQmlShellListV2::growWindow(int delta)
{
    QQuickWindow* window = m_session->window();
    const int height = window->height() + delta;
    window->resize(window->width(), height);
    QTRY_COMPARE(window->height(), height);
    QTest::qWait(50);
}

// With a few rows the dashed area fills the view from the last row down, and
// the scroll bar stays hidden; once less than 100 units are left it goes.
void TestQmlShellListV2::dropAreaFillsTheRoomBelowTheRows()
{
    QVERIFY(ensureRows(8));
    QQuickItem* view = listV2View();
    QVERIFY(view);
    QQuickItem* list = view->parentItem();
    const qreal zoom = eval("appWindow.zoom").toReal();
    QTRY_VERIFY(list->property("dropAreaShown").toBool());
    QQuickItem* area = listV2Item(QStringLiteral("downloadsDropArea"));
    QVERIFY(area && area->isVisible());
    const int rows = view->property("count").toInt();
    const qreal rowsBottom = view->mapToScene(QPointF(0, rows * listV2Real(list, "rowHeight"))).y();
    QCOMPARE(qRound(area->mapToScene(QPointF(0, 0)).y()), qRound(rowsBottom));
    QCOMPARE(qRound(area->mapToScene(QPointF(0, area->height())).y()),
             qRound(view->mapToScene(QPointF(0, view->height())).y()));
    QQuickItem* scrollBar = listV2Item(QStringLiteral("downloadsListScrollBar"));
    QVERIFY(!scrollBar || !scrollBar->isVisible());

    // The room left below the rows: just above 100 units, then just below.
    const qreal empty = area->height();
    growWindow(qRound(105 * zoom - empty));
    QVERIFY(list->property("dropAreaShown").toBool());
    QVERIFY(area->isVisible());
    growWindow(-qRound(10 * zoom));
    QTRY_VERIFY(!area->isVisible());
    QVERIFY(!list->property("dropAreaShown").toBool());
    m_session->window()->resize(1000, 800);
    QTRY_VERIFY(area->isVisible());
}

void TestQmlShellListV2::clickBelowTheRowsClearsTheMarks_data()
{
    QTest::addColumn<int>("version");
    QTest::newRow("version 1") << 1;
    QTest::newRow("version 2, on the drop area") << 2;
}

void TestQmlShellListV2::clickBelowTheRowsClearsTheMarks()
{
    QFETCH(int, version);
    QVERIFY(ensureRows(3));
    QVERIFY(m_session->setLook(version));
    QTRY_VERIFY(listV2View() && listV2View()->property("count").toInt() >= 3);
    QQuickItem* view = listV2View();
    AbstractUiDownloadsModel* model = m_session->downloadsModel();
    model->checkAll(true);
    QTRY_COMPARE(model->checkedIds().size(), model->rowCount());
    // Above the view's bottom edge, below the last row.
    const QPoint at = view->mapToScene(QPointF(view->width() / 2, view->height() - 20)).toPoint();
    QVERIFY(at.y() > view->mapToScene(QPointF(0, view->property("contentHeight").toReal())).y());
    QTest::mouseClick(m_session->window(), Qt::LeftButton, {}, at);
    QTRY_VERIFY(model->checkedIds().isEmpty());
    QVERIFY(m_session->setLook(2));
    QTRY_VERIFY(listV2View() && listV2View()->property("count").toInt() >= 3);
    // Back in version 2 nothing of the classic filters bar is left above the list.
    QTRY_COMPARE(qRound(listV2View()->mapToScene(QPointF(0, 0)).y()), m_listTop);
}

void TestQmlShellListV2::dropOnTheListOpensNewDownload_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("below the rows") << "downloadsDropArea";
    QTest::newRow("on a row") << "downloadsListView";
}

// A link dropped below the rows goes where one dropped on the rows goes: the
// request queue, which opens "New download" for it once built.
void TestQmlShellListV2::dropOnTheListOpensNewDownload()
{
    QFETCH(QString, target);
    QVERIFY(ensureRows(3));
    QQuickItem* item = listV2Item(target);
    QVERIFY(item && item->isVisible());
    QPoint at = listV2Middle(item);
    if (target == QLatin1String("downloadsListView"))
        at.setY(qRound(item->mapToScene(QPointF(0, listV2Real(item->parentItem(), "rowHeight") / 2)).y()));
    const QByteArray path = "/dropped/" + QByteArray(QTest::currentDataTag()).replace(' ', '-') + ".zip";
    m_server->serveFile(path, QByteArray(2345, 'd'));
    listV2DropUrl(m_session->window(), at, QUrl(QString::fromLatin1(m_server->url(path))));
    QTRY_VERIFY_WITH_TIMEOUT(eval("tuneDownloadDialog.opened").toBool(), 15000);
    QObject* tune = eval("tuneDownloadDialog.dialog").value<QObject*>();
    QCOMPARE(ShellSession::findIn(tune, QStringLiteral("fileNameField"))->property("text").toString(),
             QString::fromLatin1(path.mid(path.lastIndexOf('/') + 1)));
    eval("tuneDownloadDialog.close()");
    QTRY_VERIFY(!eval("tuneDownloadDialog.opened").toBool());
}

void TestQmlShellListV2::screenshots_data()
{
    QTest::addColumn<QString>("theme");
    QTest::newRow("light") << "light";
    QTest::newRow("dark") << "dark";
}

void TestQmlShellListV2::screenshots()
{
    QFETCH(QString, theme);
    QVERIFY(ensureRows(3));
    QVERIFY(m_session->setLook(2, theme));
    QTRY_COMPARE(eval("appWindow.useDarkTheme").toBool(), theme == QLatin1String("dark"));
    QTRY_VERIFY(listV2Item(QStringLiteral("downloadsDropArea")));
    QTest::qWait(200);
    QVERIFY(!ShellSession::screenshot(m_session->window(), "listv2-drop-area-" + theme).isEmpty());
    QVERIFY(m_session->setLook(2, QStringLiteral("light")));
}

void TestQmlShellListV2::wheelNotchesMoveWholeRows_data()
{
    QTest::addColumn<QList<int>>("deltas");
    QTest::addColumn<int>("rowsDown");
    QTest::newRow("one notch down") << QList<int>{-120} << 1;
    QTest::newRow("three notches down") << QList<int>{-120, -120, -120} << 3;
    QTest::newRow("two half notches of a fine wheel") << QList<int>{-60, -60} << 1;
    QTest::newRow("half a notch does nothing") << QList<int>{-60} << 0;
    QTest::newRow("down and up again") << QList<int>{-120, -120, 120} << 1;
    QTest::newRow("up at the top stays") << QList<int>{120} << 0;
}

void TestQmlShellListV2::wheelNotchesMoveWholeRows()
{
    QFETCH(QList<int>, deltas);
    QFETCH(int, rowsDown);
    QVERIFY(ensureRows(30));
    QQuickItem* view = listV2View();
    QQuickItem* list = view->parentItem();
    QTRY_VERIFY(!list->property("dropAreaShown").toBool());
    QQuickItem* scrollBar = listV2Item(QStringLiteral("downloadsListScrollBar"));
    QVERIFY(scrollBar && scrollBar->isVisible());
    QMetaObject::invokeMethod(view, "positionViewAtBeginning");
    const qreal top = view->property("contentY").toReal();
    const qreal rowHeight = listV2Real(list, "rowHeight");
    QVERIFY(rowHeight > 0);
    const QPoint at = listV2Middle(view);
    for (const int delta : deltas)
        listV2Wheel(m_session->window(), at, delta);
    QTRY_COMPARE(qRound(view->property("contentY").toReal() - top), qRound(rowsDown * rowHeight));
    QTest::qWait(100);
    QCOMPARE(qRound(view->property("contentY").toReal() - top), qRound(rowsDown * rowHeight));
    // What is left of a fine wheel's turn does not carry into the next case.
    if (rowsDown == 0 && deltas.first() < 0)
        listV2Wheel(m_session->window(), at, -deltas.first());
}

void TestQmlShellListV2::scrollBarSnapsToARowOnRelease_data()
{
    QTest::addColumn<bool>("toTheEnd");
    QTest::newRow("a row and a half down") << false;
    QTest::newRow("to the end of the bar") << true;
}

// The handle dragged and let go: the list stands on a whole row, or at its
// very end, never past it.
void TestQmlShellListV2::scrollBarSnapsToARowOnRelease()
{
    QFETCH(bool, toTheEnd);
    QVERIFY(ensureRows(30));
    QQuickItem* view = listV2View();
    QQuickItem* list = view->parentItem();
    QQuickItem* scrollBar = listV2Item(QStringLiteral("downloadsListScrollBar"));
    QVERIFY(scrollBar && scrollBar->isVisible());
    QMetaObject::invokeMethod(view, "positionViewAtBeginning");
    const qreal rowHeight = listV2Real(list, "rowHeight");
    auto* handle = scrollBar->property("contentItem").value<QQuickItem*>();
    QVERIFY(handle);
    QQuickWindow* window = m_session->window();
    const qreal contentHeight = view->property("contentHeight").toReal();
    // One row of content is this many pixels of the bar.
    const qreal barPerRow = scrollBar->height() * rowHeight / contentHeight;
    const QPoint from = listV2Middle(handle);
    const int barBottom = qRound(scrollBar->mapToScene(QPointF(0, scrollBar->height())).y()) - 2;
    const QPoint to(from.x(), toTheEnd ? barBottom : from.y() + qRound(1.5 * barPerRow));
    QTest::mousePress(window, Qt::LeftButton, {}, from);
    const int steps = 5;
    for (int i = 1; i <= steps; ++i)
        QTest::mouseMove(window, from + (to - from) * i / steps);
    QTest::mouseRelease(window, Qt::LeftButton, {}, to);
    const qreal top = view->property("originY").toReal();
    if (toTheEnd) {
        const qreal end = top + contentHeight - view->height();
        QTRY_COMPARE(qRound(view->property("contentY").toReal()), qRound(end));
        QTest::qWait(500);
        QCOMPARE(qRound(view->property("contentY").toReal()), qRound(end));
        ShellSession::screenshot(window, "listv2-scrolled-to-the-end");
    } else {
        QTRY_VERIFY(view->property("contentY").toReal() > top + rowHeight / 2);
        QTRY_VERIFY2(listV2OffRow(view, rowHeight) < 1, qPrintable(QString::number(view->property("contentY").toReal())));
    }
}

// "Add download" in a window of its own loads without warnings, and its frame
// takes the dark mode and the title-bar colours of the theme.
void TestQmlShellListV2::standaloneHostFollowsTheTheme()
{
    eval("uiSettingsTools.settings.enableStandaloneCreateDownloadsWindows = true");
    emit m_session->module()->cppQmlModule()->app()->createDownloadRequested();
    QTRY_VERIFY(eval("buildDownloadDialog.opened").toBool());
    auto* host = qobject_cast<QQuickWindow*>(eval("buildDownloadDialog.item.host").value<QObject*>());
    QVERIFY(host && host->isVisible());
    QObject* appearance = ShellSession::findIn(host->contentItem(), QStringLiteral("hostWindowAppearance"));
    QVERIFY(appearance);
    for (const QString theme : {QStringLiteral("dark"), QStringLiteral("light"), QStringLiteral("dark")}) {
        QVERIFY(m_session->setLook(2, theme));
        QTRY_COMPARE(appearance->property("darkMode").toBool(), theme == QLatin1String("dark"));
        QCOMPARE(appearance->property("titleBarBackgroundColor").value<QColor>(),
                 eval("appWindow.theme_v2.bgColor").value<QColor>());
        QCOMPARE(appearance->property("titleBarTextColor").value<QColor>(),
                 eval("appWindow.theme_v2.textColor").value<QColor>());
    }
    ShellSession::screenshot(host, "listv2-standalone-host-dark");
    QVERIFY(m_session->setLook(2, QStringLiteral("light")));
    host->close();
    QTRY_VERIFY(!eval("buildDownloadDialog.opened").toBool());
    eval("uiSettingsTools.settings.enableStandaloneCreateDownloadsWindows = false");
}

QTEST_APPLESS_MAIN(TestQmlShellListV2)
#include "tst_qmlshelllistv2.moc"
