/*
 * Tests the painted progress map and the two items that act on their window, in a QQuickWindow
 * drawn by the software renderer. Every test gets a fresh window from init(). The map tests start
 * from shownMap(), then compare pixels of grabWindow() with an expected string of letters. The
 * progress tests read back the percentages the manager recorded, and the appearance tests install
 * their own attribute writer to watch or fake the writes. Repaints and attribute writes are
 * delayed, so most checks poll or wait past the delay.
 */
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <limits>

#include "controls/linuxappwindowtaskbarprogressuimanager.h"
#include "controls/qtquickprogressmapcontrol.h"
#include "controls/qtquickwindowappearanceinos.h"
#include "controls/qtquickwindowprogress.h"

namespace {

const QRgb kFilled = qRgb(200, 0, 0);
const QRgb kEmpty = qRgb(0, 0, 200);
// Has to stay equal to the Qt::white that init() gives the window, because the checks for blank
// pixels compare against it.
const QRgb kBackground = qRgb(255, 255, 255);

// Counts the paint() calls and leaves the drawing to the base class, so a test can tell "painted,
// but drew nothing" from "not painted yet".
class CountingProgressMap : public QtQuickProgressMapControl
{
public:
    using QtQuickProgressMapControl::QtQuickProgressMapControl;
    void paint(QPainter* painter) override
    {
        ++paints;
        QtQuickProgressMapControl::paint(painter);
    }
    // Set back to 0 by a test once the first paints are over, so that only later ones are counted.
    int paints = 0;
};

// The centre pixel of each square of a 3-column grid of 8 + 2 units.
QString squaresSeen(const QImage& image, int count)
{
    QString seen;
    for (int i = 0; i < count; ++i) {
        // Square 4, for example, is in column 1 and row 1, so its centre is (14, 14). This takes
        // one item unit as one image pixel, which holds at a device pixel ratio of 1. The mask
        // drops the alpha byte.
        const QRgb pixel = image.pixel(4 + 10 * (i % 3), 4 + 10 * (i / 3)) & 0xFFFFFF;
        seen += pixel == (kFilled & 0xFFFFFF) ? 'F' : pixel == (kEmpty & 0xFFFFFF) ? 'E' : '.';
    }
    return seen;
}

// One call of the attribute writer. The defaulted comparison lets QCOMPARE check a whole list of
// calls, including their order.
struct AttributeWrite
{
    QtWindowAttributes::Attribute attribute;
    quint32 value;
    bool operator==(const AttributeWrite&) const = default;
};

} // namespace

// The painted and the invisible items of CppControls in a real window, offscreen.
class TstCppQmlControls : public QObject
{
    Q_OBJECT
private slots:
    // The graphics API must be set before the first window is created, hence here and not in
    // init().
    void initTestCase() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }
    void init()
    {
        m_window = std::make_unique<QQuickWindow>();
        m_window->setColor(Qt::white);
        // Larger than the 28 x 18 map, so that a pixel such as (45, 4) lies in the window but
        // outside the map.
        m_window->resize(60, 40);
    }
    // Also deletes the items that were created with the window's content item as parent.
    void cleanup() { m_window.reset(); }

    void squareCounts_data();
    void squareCounts();
    void paintsTheMapSquareBySquare();
    void paintsNothingForAMapOfTheWrongLength();
    void tenChangesWithinTheDelayPaintOnce();
    void sameValuesEmitNothing();
    void zeroSizeAndSpacingGiveNoColumns();

    void windowProgressRecordsEachDistinctValue();
    void windowProgressWaitsForAWindow();
    void appearanceChangesApplyOnceAndNeverHideTheWindow();
    void appearanceRedrawsTheFrameOnlyAfterAWriteTook();

private:
    CountingProgressMap* shownMap()
    {
        auto* map = new CountingProgressMap(m_window->contentItem());
        // Exactly three squares across, 3 * 8 + 2 * 2 = 28, and two down, 2 * 8 + 2 = 18: the last
        // square needs no gap after it.
        map->setSize(QSizeF(28, 18));
        map->setSquareSize(8);
        map->setSquareSpacing(2);
        map->setFilledSquareColor(QColor(kFilled));
        map->setEmptySquareColor(QColor(kEmpty));
        m_window->show();
        // QVERIFY cannot be used in a function that returns a value, so a window that is not
        // exposed becomes a null result, which each caller checks first.
        if (!QTest::qWaitForWindowExposed(m_window.get()))
            return nullptr;
        return map;
    }

    std::unique_ptr<QQuickWindow> m_window;
};

void TstCppQmlControls::squareCounts_data()
{
    QTest::addColumn<qreal>("length");
    QTest::addColumn<qreal>("size");
    QTest::addColumn<qreal>("spacing");
    QTest::addColumn<int>("count");
    const qreal inf = std::numeric_limits<qreal>::infinity();
    const qreal nan = std::numeric_limits<qreal>::quiet_NaN();
    QTest::newRow("28 / (8 + 2) truncates") << qreal(28) << qreal(8) << qreal(2) << 3;
    QTest::newRow("narrower than a square") << qreal(5) << qreal(8) << qreal(2) << 0;
    QTest::newRow("size and spacing 0") << qreal(28) << qreal(0) << qreal(0) << 0;
    // The step is -4 + 2 = -2, and a plain division would give a negative count, 28 / -2 = -14.
    QTest::newRow("negative step") << qreal(28) << qreal(-4) << qreal(2) << 0;
    QTest::newRow("negative length") << qreal(-50) << qreal(8) << qreal(2) << 0;
    // Converting infinity, NaN or 1e300 to int is undefined in C++, so the result is fixed by
    // these rows: 0 for the first two and the largest int for a finite count that is too big.
    QTest::newRow("infinite width") << inf << qreal(8) << qreal(2) << 0;
    QTest::newRow("NaN size") << qreal(28) << nan << qreal(2) << 0;
    QTest::newRow("beyond int") << qreal(1e300) << qreal(1) << qreal(0) << std::numeric_limits<int>::max();
}

void TstCppQmlControls::squareCounts()
{
    QFETCH(qreal, length);
    QFETCH(qreal, size);
    QFETCH(qreal, spacing);
    QFETCH(int, count);
    QCOMPARE(QtQuickProgressMapControl::fittingCount(length, size, spacing), count);
}

void TstCppQmlControls::paintsTheMapSquareBySquare()
{
    auto* map = shownMap();
    QVERIFY(map);
    QCOMPARE(map->columnsCount(), 3);
    QCOMPARE(map->rowsCount(), 2);
    // Entries run row by row: true, false, false is "FEE" and true, true, false is "FFE".
    map->setMap({true, false, false, true, true, false});
    QTRY_VERIFY(map->paints > 0);
    QTRY_COMPARE(squaresSeen(m_window->grabWindow(), 6), QString("FEEFFE"));
    // The first square covers pixels 0 to 7 and the next starts at 10, so 9 falls in the gap in
    // either direction, while 45 is past the map's width of 28.
    const QImage image = m_window->grabWindow();
    // The gaps between squares and the space beyond the grid stay blank.
    QCOMPARE(image.pixel(9, 4) & 0xFFFFFF, kBackground & 0xFFFFFF);
    QCOMPARE(image.pixel(4, 9) & 0xFFFFFF, kBackground & 0xFFFFFF);
    QCOMPARE(image.pixel(45, 4) & 0xFFFFFF, kBackground & 0xFFFFFF);
}

void TstCppQmlControls::paintsNothingForAMapOfTheWrongLength()
{
    auto* map = shownMap();
    QVERIFY(map);
    // Five entries for a grid of 3 * 2 = 6 squares.
    map->setMap({true, true, true, true, true});
    // Without this wait the test would also pass before any paint, since an unpainted map reads as
    // dots too.
    QTRY_VERIFY(map->paints > 0);
    QTest::qWait(50);
    QCOMPARE(squaresSeen(m_window->grabWindow(), 6), QString("......"));
}

void TstCppQmlControls::tenChangesWithinTheDelayPaintOnce()
{
    auto* map = shownMap();
    QVERIFY(map);
    map->setMap({true, true, true, true, true, true});
    QTRY_COMPARE(squaresSeen(m_window->grabWindow(), 6), QString("FFFFFF"));
    // Lets any repaint still pending from the first map run out before the counter is cleared.
    QTest::qWait(QtQuickProgressMapControl::RepaintDelayMs + 50);
    map->paints = 0;
    // Round 0 repeats the map already set; after that the first square flips each time. The last
    // round, i = 9, leaves it false, which gives the "E" expected below.
    for (int i = 0; i < 10; ++i)
        map->setMap({i % 2 == 0, true, true, true, true, true});
    QTest::qWait(QtQuickProgressMapControl::RepaintDelayMs / 2);
    QCOMPARE(map->paints, 0);
    QTRY_COMPARE(map->paints, 1);
    // A second full delay shows that the changes left no further repaint behind.
    QTest::qWait(QtQuickProgressMapControl::RepaintDelayMs);
    QCOMPARE(map->paints, 1);
    QCOMPARE(squaresSeen(m_window->grabWindow(), 6), QString("EFFFFF"));
}

void TstCppQmlControls::sameValuesEmitNothing()
{
    QtQuickProgressMapControl map;
    map.setMap({true});
    // Done before the spies exist, so that the second NaN below is the only size change counted.
    map.setSquareSize(std::numeric_limits<qreal>::quiet_NaN());
    QSignalSpy mapSpy(&map, &QtQuickProgressMapControl::mapChanged);
    QSignalSpy colourSpy(&map, &QtQuickProgressMapControl::filledSquareColorChanged);
    QSignalSpy sizeSpy(&map, &QtQuickProgressMapControl::squareSizeChanged);
    map.setMap({true});
    // Counts as no change because the colour, never set here, is already an invalid QColor.
    map.setFilledSquareColor(QColor());
    map.setSquareSize(std::numeric_limits<qreal>::quiet_NaN());
    QCOMPARE(mapSpy.count(), 0);
    QCOMPARE(colourSpy.count(), 0);
    QCOMPARE(sizeSpy.count(), 1); // NaN never equals itself
}

void TstCppQmlControls::zeroSizeAndSpacingGiveNoColumns()
{
    auto* map = shownMap();
    QVERIFY(map);
    map->setSquareSize(0);
    map->setSquareSpacing(0);
    QCOMPARE(map->columnsCount(), 0);
    QCOMPARE(map->rowsCount(), 0);
    map->setMap({true});
    map->repaint();
    QTest::qWait(50);
    QCOMPARE(squaresSeen(m_window->grabWindow(), 1), QString("."));
}

void TstCppQmlControls::windowProgressRecordsEachDistinctValue()
{
    auto* item = new QtQuickWindowProgress(m_window->contentItem());
    // Creates the manager while the window is still hidden and records the starting progress, the
    // leading 0 in the list below.
    item->updateUiProgress();
    auto* manager = item->taskbarProgressManager();
    QVERIFY(manager);
    QCOMPARE(manager->window(), m_window->winId());
    QSignalSpy changed(item, &QtQuickWindowProgress::progressChanged);
    item->setProgress(50);
    item->setProgress(50);
    item->setProgress(150);
    QCOMPARE(changed.count(), 2);
    // The property keeps the 150 it was given; only the recorded percentage is limited to 100.
    QCOMPARE(item->progress(), 150);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QCoreApplication::processEvents();
    // -1 shows 0; above 100 shows 100; a visibility change repeats nothing.
    QCOMPARE(manager->recordedPercents(), (QList<int>{0, 50, 100}));
}

void TstCppQmlControls::windowProgressWaitsForAWindow()
{
    QtQuickWindowProgress item;
    item.setProgress(10);
    QVERIFY(!item.taskbarProgressManager());
    item.setParentItem(m_window->contentItem());
    item.setProgress(20);
    QVERIFY(item.taskbarProgressManager());
    // Joining the window has not sent the earlier 10: recording begins with the first value set
    // while there is a window.
    QCOMPARE(item.taskbarProgressManager()->recordedPercents(), QList<int>{20});
    // setParentItem() sets the visual parent, not the owner, so the item on the stack leaves the
    // window before it goes out of scope.
    item.setParentItem(nullptr);
}

void TstCppQmlControls::appearanceChangesApplyOnceAndNeverHideTheWindow()
{
    auto* item = new QtQuickWindowAppearanceInOs(m_window->contentItem());
    QList<AttributeWrite> writes;
    // Notes each write and then passes it on, so the item still reacts to the platform's real
    // result.
    item->setAttributeWriter([&](QWindow* window, QtWindowAttributes::Attribute attribute, quint32 value) {
        writes.append({attribute, value});
        return QtWindowAttributes::set(window, attribute, value);
    });
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // Created after the window is shown, so that showing it is not counted.
    QSignalSpy visibility(m_window.get(), &QWindow::visibleChanged);
    item->setDarkMode(true);
    // Written with blue in the high byte: red 0x10, green 0x20 and blue 0x30 become 0x302010.
    item->setTitleBarBackgroundColor(QColor(0x10, 0x20, 0x30));
    item->setTitleBarTextColor(QColor(Qt::white));
    // Replaces white within the delay, so white is never written.
    item->setTitleBarTextColor(QColor());
    QVERIFY(writes.isEmpty());
    QTRY_COMPARE(writes.size(), 4);
    // Several more delays pass, so that a repeated write would show up as a fifth entry.
    QTest::qWait(4 * QtQuickWindowAppearanceInOs::ApplyDelayMs);
    using namespace QtWindowAttributes;
    // Neither dark-mode attribute exists here, so both are tried; the unset
    // text colour asks for the system's default.
    QCOMPARE(writes, (QList<AttributeWrite>{{DarkModeOld, 1}, {DarkMode, 1}, {CaptionColor, 0x302010},
                                            {TextColor, 0xFFFFFFFF}}));
    QCOMPARE(visibility.count(), 0);
    QVERIFY(m_window->isVisible());
}

void TstCppQmlControls::appearanceRedrawsTheFrameOnlyAfterAWriteTook()
{
    auto* item = new QtQuickWindowAppearanceInOs(m_window->contentItem());
    // Reports success for the caption colour alone; that one success is enough to make the item
    // redraw the frame.
    item->setAttributeWriter([](QWindow*, QtWindowAttributes::Attribute attribute, quint32) {
        return attribute == QtWindowAttributes::CaptionColor ? QtWindowAttributes::Ok
                                                              : QtWindowAttributes::NotImplemented;
    });
    item->apply();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QSignalSpy visibility(m_window.get(), &QWindow::visibleChanged);
    item->apply();
    // One hide and one show, both made inside apply(), since no events are processed in between.
    QCOMPARE(visibility.count(), 2);
    QVERIFY(m_window->isVisible());
}

QTEST_MAIN(TstCppQmlControls)
#include "tst_cppqmlcontrols.moc"
