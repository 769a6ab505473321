/*
 * Exercises the mouse tracker and the hover handler that depends on it. In most tests the tracker
 * reads its position from g_pointer, so a test moves the pointer by assigning that variable and
 * then calls refresh() or waits for the poll timer. Handlers find the tracker through
 * QtMouseTracker::setInstance(), so it must be set before they are expected to hover. One test
 * moves the real cursor over a shown window instead and needs an X display.
 */
#include <QCursor>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

#include "qtmousetracker.h"
#include "qtquickitemhoverhandler.h"
#include "registercppqmlintegrationtypes.h"
#include "testrequiredtools.h"

#include <memory>

namespace {
// The pointer as the test puts it.
QPoint g_pointer;

// The caller owns the tracker, while setInstance() gets a bare pointer. Tests create it before
// their handlers, so that it is destroyed after them.
std::unique_ptr<QtMouseTracker> makeTracker()
{
    auto tracker = std::make_unique<QtMouseTracker>(nullptr, [] { return g_pointer; });
    QtMouseTracker::setInstance(tracker.get());
    return tracker;
}
} // namespace

class TstCppQmlHover : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void trackerEmitsOnlyForMoves();
    void pollsOnlyWhileSomethingListens();
    void realPointerHoversAnItemOfAShownWindow();
    void margins_data();
    void margins();
    void withoutParentOrTrackerNothingHappens();
    void typesReachQml();
};

void TstCppQmlHover::init()
{
    // Far outside the items used here, so a position left by an earlier test cannot start a hover.
    g_pointer = QPoint(500, 500);
}

void TstCppQmlHover::trackerEmitsOnlyForMoves()
{
    // Set before the tracker exists, so (5, 6) is its starting position and the first refresh()
    // finds no move.
    g_pointer = QPoint(5, 6);
    auto tracker = makeTracker();
    QCOMPARE(tracker->x(), 5);
    QCOMPARE(tracker->y(), 6);
    QSignalSpy x(tracker.get(), &QtMouseTracker::xChanged);
    QSignalSpy y(tracker.get(), &QtMouseTracker::yChanged);
    QSignalSpy changed(tracker.get(), &QtMouseTracker::changed);
    tracker->refresh();
    QCOMPARE(changed.count(), 0);
    g_pointer = QPoint(7, 6);
    tracker->refresh();
    QCOMPARE(x.count(), 1);
    QCOMPARE(y.count(), 0);
    QCOMPARE(changed.count(), 1);
    // Both coordinates move, yet changed() is emitted once for the pair.
    g_pointer = QPoint(8, 9);
    tracker->refresh();
    QCOMPARE(x.count(), 2);
    QCOMPARE(y.count(), 1);
    QCOMPARE(changed.count(), 2);
    // With the spies listening the timer polls by itself.
    g_pointer = QPoint(1, 1);
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 3, 1000);
}

void TstCppQmlHover::pollsOnlyWhileSomethingListens()
{
    auto tracker = makeTracker();
    // Long enough for several polls, had the timer been started without a listener.
    QTest::qWait(3 * QtMouseTracker::PollIntervalMs);
    QVERIFY(!tracker->isPolling());
    // A read with nobody listening still gets the pointer of now.
    g_pointer = QPoint(3, 4);
    QCOMPARE(tracker->position(), QPoint(3, 4));

    // A receiver's connection starts the poll; its end stops it.
    {
        QObject receiver;
        int moves = 0;
        // The connection is tied to receiver, so it ends when receiver is destroyed at the end of
        // the block.
        connect(tracker.get(), &QtMouseTracker::changed, &receiver, [&moves] { ++moves; });
        QTRY_VERIFY(tracker->isPolling());
        g_pointer = QPoint(30, 40);
        // One move is reported once, although the timer goes on polling the same position.
        QTRY_COMPARE(moves, 1);
    }
    QTRY_VERIFY(!tracker->isPolling());

    // So do a QML binding and the end of its item.
    QQmlEngine engine;
    engine.rootContext()->setContextProperty("pointer", tracker.get());
    QQmlComponent component(&engine);
    component.setData("import QtQml 2.15\nQtObject { property int px: pointer.x }", QUrl());
    // Evaluating the binding to pointer.x connects it to the tracker's change signal, and that
    // connection starts the poll.
    std::unique_ptr<QObject> bound(component.create());
    QVERIFY2(bound, qPrintable(component.errorString()));
    QTRY_VERIFY(tracker->isPolling());
    g_pointer = QPoint(70, 40);
    QTRY_COMPARE(bound->property("px").toInt(), 70);
    // Only the bound object goes; the engine and its context property remain and must not keep the
    // poll running.
    bound.reset();
    QTRY_VERIFY(!tracker->isPolling());
}

void TstCppQmlHover::realPointerHoversAnItemOfAShownWindow()
{
    // The offscreen platform has no real pointer to move, so this test depends on xcb.
    TEST_REQUIRE(testMissing(QGuiApplication::platformName() != QLatin1String("xcb"),
                             "needs the X display this test runs under"));
    // The platform's own pointer, moved as a user would.
    QtMouseTracker tracker;
    // The tracker is a local variable, so the instance is cleared again at the end, before it is
    // destroyed.
    QtMouseTracker::setInstance(&tracker);
    registerCppQmlIntegrationTypes();
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // Without a frame the window's content starts at its top left corner. The box covers x 50 to
    // 149 and y 25 to 74.
    component.setData("import QtQuick 2.15\nimport QtQuick.Window 2.15\nimport CppControls 1.0 as Cpp\n"
                      "Window { x: 100; y: 100; width: 200; height: 100; visible: true; color: 'white'\n"
                      "  flags: Qt.FramelessWindowHint\n"
                      "  property alias hovered: hh.hovered\n"
                      "  Rectangle { objectName: 'box'; x: 50; y: 25; width: 100; height: 50\n"
                      "    color: hh.hovered ? 'red' : 'blue'\n"
                      "    Cpp.HoverHandler { id: hh } } }",
                      QUrl("qrc:/hoverwindow.qml"));
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    auto* box = window->findChild<QQuickItem*>("box");
    QVERIFY(box);
    // The test connects nothing to the tracker, so the poll must come from the handler in the
    // window.
    QTRY_VERIFY(tracker.isPolling());
    // Reads the rendered pixel at the box's centre, (100, 50) in the window, to show that the
    // hover reached the screen and not just the property.
    const auto colourAtBox = [&] {
        const QPointF centre = box->mapToScene(QPointF(box->width() / 2, box->height() / 2));
        return window->grabWindow().pixelColor(centre.toPoint());
    };

    // Starts at a known place inside the window but outside the box, wherever the cursor was
    // before.
    QCursor::setPos(window->mapToGlobal(QPoint(5, 5)));
    QTRY_VERIFY(!root->property("hovered").toBool());
    QTRY_COMPARE(colourAtBox(), QColor("blue"));
    // A point inside the box, at (60, 35) in the window.
    QCursor::setPos(box->mapToGlobal(QPointF(10, 10)).toPoint());
    QTRY_VERIFY(root->property("hovered").toBool());
    QTRY_COMPARE(colourAtBox(), QColor("red"));
    QCursor::setPos(window->mapToGlobal(QPoint(195, 95)));
    QTRY_VERIFY(!root->property("hovered").toBool());

    // Once the window and its handler are gone nothing reads the pointer.
    root.reset();
    QTRY_VERIFY(!tracker.isPolling());
    QtMouseTracker::setInstance(nullptr);
}

void TstCppQmlHover::margins_data()
{
    QTest::addColumn<int>("margins");
    QTest::addColumn<int>("x");
    QTest::addColumn<bool>("hovered");
    QTest::newRow("none, inside") << 0 << 50 << true;
    QTest::newRow("none, just outside") << 0 << 100 << false;
    // The item is 100 wide and covers x 0 to 99. A margin moves both edges by its amount: -2
    // leaves 2 to 97, and 3 gives -3 to 102. The rows test both sides of each limit.
    QTest::newRow("-2, at 1") << -2 << 1 << false;
    QTest::newRow("-2, at 2") << -2 << 2 << true;
    QTest::newRow("-2, at 97") << -2 << 97 << true;
    QTest::newRow("-2, at 98") << -2 << 98 << false;
    QTest::newRow("3, 3 left of the edge") << 3 << -3 << true;
    QTest::newRow("3, 4 left of the edge") << 3 << -4 << false;
    QTest::newRow("3, 3 right of the edge") << 3 << 102 << true;
    QTest::newRow("3, inside") << 3 << 50 << true;
    QTest::newRow("3, 4 right of the edge") << 3 << 103 << false;
}

void TstCppQmlHover::margins()
{
    QFETCH(int, margins);
    QFETCH(int, x);
    auto tracker = makeTracker();
    QQuickItem item;
    item.setWidth(100);
    item.setHeight(40);
    QtQuickItemHoverHandler handler;
    handler.setParentItem(&item);
    handler.setMargins(margins);
    QSignalSpy hovered(&handler, &QtQuickItemHoverHandler::hoveredChanged);
    // Without a window, global and scene coordinates are the same.
    g_pointer = QPoint(x, 20);
    // y = 20 is halfway down the item's height of 40, so x alone decides the result.
    tracker->refresh();
    QTEST(handler.hovered(), "hovered");
    // The handler starts without hover, so a hit is exactly one change and a miss is none.
    QCOMPARE(hovered.count(), handler.hovered() ? 1 : 0);
    // Moving away ends any hover.
    g_pointer = QPoint(500, 500);
    tracker->refresh();
    QVERIFY(!handler.hovered());
}

void TstCppQmlHover::withoutParentOrTrackerNothingHappens()
{
    g_pointer = QPoint(10, 10);
    QtQuickItemHoverHandler orphan;
    orphan.refresh();
    QVERIFY(!orphan.hovered());

    QQuickItem item;
    item.setWidth(100);
    item.setHeight(100);
    QtQuickItemHoverHandler handler(&item);
    // The pointer is inside the item, so the missing tracker is the one reason not to hover. The
    // handler already exists and has to cope with the tracker going away.
    QtMouseTracker::setInstance(nullptr);
    handler.refresh();
    QVERIFY(!handler.hovered());
}

void TstCppQmlHover::typesReachQml()
{
    auto tracker = makeTracker();
    registerCppQmlIntegrationTypes();
    // Called twice on purpose: a repeated registration must do no harm.
    registerCppQmlIntegrationTypes();
    registerKnownWebBrowsersForQml();
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick 2.15\n"
                      "import CppControls 1.0\n"
                      "import org.veltrane.vlt.knownwebbrowsers 1.0\n"
                      "Item { width: 100; height: 40\n"
                      "  property int brave: KnownWebBrowsers.Brave\n"
                      "  property alias hovered: hh.hovered\n"
                      "  HoverHandler { id: hh; margins: -2 } }",
                      QUrl("qrc:/test.qml"));
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    QCOMPARE(root->property("brave").toInt(), 8);
    // Inside the range of 2 to 97 that the margin of -2 leaves.
    g_pointer = QPoint(50, 20);
    tracker->refresh();
    QVERIFY(root->property("hovered").toBool());
}

QTEST_MAIN(TstCppQmlHover)
#include "tst_cppqmlhover.moc"
