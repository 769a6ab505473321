/*
 * Draws a list of booleans as a grid of squares and works out how many columns and rows the item
 * has room for. The setters share one helper that writes under the mutex and emits after releasing
 * it. A change of geometry recomputes the counts, and a new map, colour or count starts a
 * single-shot timer whose timeout asks Qt Quick for a paint. paint reads the same state under the
 * same mutex and draws only if the map has exactly columns times rows entries, so the map has to
 * be sized from the counts.
 */
#include "qtquickprogressmapcontrol.h"

#include <QMutexLocker>
#include <QPainter>
#include <QTimer>
#include <cmath>
#include <limits>

namespace {

// A NaN counts as different from everything, itself included, so storing NaN over NaN still emits.
// Other values are compared exactly, with no tolerance.
bool sameReal(qreal a, qreal b)
{
    return !std::isnan(a) && !std::isnan(b) && a == b;
}

template <class T>
bool sameValue(const T& a, const T& b)
{
    return a == b;
}

} // namespace

QtQuickProgressMapControl::QtQuickProgressMapControl(QQuickItem* parent)
    : QQuickPaintedItem(parent), m_repaintTimer(new QTimer(this))
{
    m_repaintTimer->setSingleShot(true);
    m_repaintTimer->setInterval(RepaintDelayMs);
    connect(m_repaintTimer, &QTimer::timeout, this, &QtQuickProgressMapControl::repaint);

    // The counts depend on these four values only: width, height, square size and spacing.
    connect(this, &QQuickItem::widthChanged, this, &QtQuickProgressMapControl::calcRowsAndColumnsCount);
    connect(this, &QQuickItem::heightChanged, this, &QtQuickProgressMapControl::calcRowsAndColumnsCount);
    connect(this, &QtQuickProgressMapControl::squareSizeChanged, this,
            &QtQuickProgressMapControl::calcRowsAndColumnsCount);
    connect(this, &QtQuickProgressMapControl::squareSpacingChanged, this,
            &QtQuickProgressMapControl::calcRowsAndColumnsCount);
    // A new item is 0 wide and 0 high, so the default size 10 and spacing 2 give (0 + 2) / 12,
    // truncated to 0. That equals the initial counts, and nothing is emitted.
    calcRowsAndColumnsCount();
    // The two counts are in this list, so a resize that alters them also schedules a repaint.
    for (auto signal : {&QtQuickProgressMapControl::mapChanged, &QtQuickProgressMapControl::columnsCountChanged,
                        &QtQuickProgressMapControl::rowsCountChanged,
                        &QtQuickProgressMapControl::filledSquareBorderColorChanged,
                        &QtQuickProgressMapControl::filledSquareColorChanged,
                        &QtQuickProgressMapControl::emptySquareBorderColorChanged,
                        &QtQuickProgressMapControl::emptySquareColorChanged,
                        &QtQuickProgressMapControl::justifyHChanged, &QtQuickProgressMapControl::justifyVChanged}) {
        connect(this, signal, this, &QtQuickProgressMapControl::scheduleRepaint);
    }
}

template <class T, class Equal>
void QtQuickProgressMapControl::store(T& member, const T& value, void (QtQuickProgressMapControl::*changed)(),
                                      Equal equal)
{
    {
        // The inner scope ends the lock before the emit below; the comparison and the assignment
        // are one locked step.
        QMutexLocker lock(&m_mutex);
        if (equal(member, value))
            return;
        member = value;
    }
    // Directly connected slots such as calcRowsAndColumnsCount lock the same mutex, and a QMutex
    // is not recursive, so emitting inside the scope above would deadlock.
    emit(this->*changed)();
}

// Returns a copy made under the lock. QList shares its data implicitly, so the copy is cheap and a
// later setMap does not alter it.
QList<bool> QtQuickProgressMapControl::map() const
{
    QMutexLocker lock(&m_mutex);
    return m_map;
}

void QtQuickProgressMapControl::setMap(const QList<bool>& value)
{
    store(m_map, value, &QtQuickProgressMapControl::mapChanged, sameValue<QList<bool>>);
}

qreal QtQuickProgressMapControl::squareSize() const
{
    QMutexLocker lock(&m_mutex);
    return m_squareSize;
}

void QtQuickProgressMapControl::setSquareSize(qreal value)
{
    store(m_squareSize, value, &QtQuickProgressMapControl::squareSizeChanged, sameReal);
}

qreal QtQuickProgressMapControl::squareRadius() const
{
    QMutexLocker lock(&m_mutex);
    return m_squareRadius;
}

void QtQuickProgressMapControl::setSquareRadius(qreal value)
{
    store(m_squareRadius, value, &QtQuickProgressMapControl::squareRadiusChanged, sameReal);
}

qreal QtQuickProgressMapControl::squareSpacing() const
{
    QMutexLocker lock(&m_mutex);
    return m_squareSpacing;
}

void QtQuickProgressMapControl::setSquareSpacing(qreal value)
{
    store(m_squareSpacing, value, &QtQuickProgressMapControl::squareSpacingChanged, sameReal);
}

QColor QtQuickProgressMapControl::filledSquareBorderColor() const
{
    QMutexLocker lock(&m_mutex);
    return m_filledSquareBorderColor;
}

void QtQuickProgressMapControl::setFilledSquareBorderColor(const QColor& value)
{
    store(m_filledSquareBorderColor, value, &QtQuickProgressMapControl::filledSquareBorderColorChanged, sameValue<QColor>);
}

QColor QtQuickProgressMapControl::filledSquareColor() const
{
    QMutexLocker lock(&m_mutex);
    return m_filledSquareColor;
}

void QtQuickProgressMapControl::setFilledSquareColor(const QColor& value)
{
    store(m_filledSquareColor, value, &QtQuickProgressMapControl::filledSquareColorChanged, sameValue<QColor>);
}

QColor QtQuickProgressMapControl::emptySquareBorderColor() const
{
    QMutexLocker lock(&m_mutex);
    return m_emptySquareBorderColor;
}

void QtQuickProgressMapControl::setEmptySquareBorderColor(const QColor& value)
{
    store(m_emptySquareBorderColor, value, &QtQuickProgressMapControl::emptySquareBorderColorChanged, sameValue<QColor>);
}

QColor QtQuickProgressMapControl::emptySquareColor() const
{
    QMutexLocker lock(&m_mutex);
    return m_emptySquareColor;
}

void QtQuickProgressMapControl::setEmptySquareColor(const QColor& value)
{
    store(m_emptySquareColor, value, &QtQuickProgressMapControl::emptySquareColorChanged, sameValue<QColor>);
}

bool QtQuickProgressMapControl::justifyH() const
{
    QMutexLocker lock(&m_mutex);
    return m_justifyH;
}

void QtQuickProgressMapControl::setJustifyH(bool value)
{
    store(m_justifyH, value, &QtQuickProgressMapControl::justifyHChanged, sameValue<bool>);
}

bool QtQuickProgressMapControl::justifyV() const
{
    QMutexLocker lock(&m_mutex);
    return m_justifyV;
}

void QtQuickProgressMapControl::setJustifyV(bool value)
{
    store(m_justifyV, value, &QtQuickProgressMapControl::justifyVChanged, sameValue<bool>);
}

int QtQuickProgressMapControl::columnsCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_columnsCount;
}

int QtQuickProgressMapControl::rowsCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_rowsCount;
}

// n squares need n * size + (n - 1) * spacing, as no gap follows the last one, which gives n =
// (length + spacing) / (size + spacing). With size 10 and spacing 2, a length of 118 gives 120 /
// 12 = 10, while 117 gives 9.9 and is cut to 9.
int QtQuickProgressMapControl::fittingCount(qreal length, qreal size, qreal spacing)
{
    // A zero or negative step, or an infinite or NaN geometry, would make the
    // integer conversion undefined.
    const qreal step = spacing + size;
    // Written as a negation because comparisons with NaN are false, so a NaN step is refused as
    // well. An infinite size gets past this line but makes the quotient 0, which the next check
    // catches.
    if (!(step > 0) || !std::isfinite(length) || !std::isfinite(spacing))
        return 0;
    const qreal count = (length + spacing) / step;
    if (!(count > 0) || !std::isfinite(count))
        return 0;
    // Clamped before the cast, since a finite double above the int range cannot be converted
    // either.
    return count >= std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : int(count);
}

void QtQuickProgressMapControl::calcRowsAndColumnsCount()
{
    const qreal w = width();
    const qreal h = height();
    bool columnsChanged = false;
    bool rowsChanged = false;
    {
        // Both counts change within one lock, so paint cannot combine a new column count with an
        // old row count.
        QMutexLocker lock(&m_mutex);
        const int columns = fittingCount(w, m_squareSize, m_squareSpacing);
        const int rows = fittingCount(h, m_squareSize, m_squareSpacing);
        columnsChanged = columns != m_columnsCount;
        rowsChanged = rows != m_rowsCount;
        m_columnsCount = columns;
        m_rowsCount = rows;
    }
    // Both members are already stored here, so a slot for the first signal that reads the other
    // count gets its new value.
    if (columnsChanged)
        emit columnsCountChanged();
    if (rowsChanged)
        emit rowsCountChanged();
}

// A running timer is left alone rather than restarted, so a steady stream of changes still
// repaints about every 300 ms instead of being put off until it ends.
void QtQuickProgressMapControl::scheduleRepaint()
{
    if (!m_repaintTimer->isActive())
        m_repaintTimer->start();
}

// update() only marks the item as dirty, and the scene graph calls paint later. A direct call
// skips the timer's delay.
void QtQuickProgressMapControl::repaint()
{
    update();
}

void QtQuickProgressMapControl::paint(QPainter* painter)
{
    if (!painter)
        return;
    const qreal w = width();
    const qreal h = height();
    // Held for the whole drawing, so a setter on another thread waits and one frame does not mix
    // two states.
    QMutexLocker lock(&m_mutex);
    // A map made for other counts draws nothing until a matching one is set. The product is taken
    // in 64 bits because each count can be as large as the int maximum.
    if (m_map.isEmpty() || qint64(m_map.size()) != qint64(m_columnsCount) * m_rowsCount)
        return;
    const qreal step = m_squareSpacing + m_squareSize;
    // The grid is step * columns - spacing wide, and half of the remaining width centres it: for
    // width 125 and 10 columns of step 12 the grid takes 118 and starts at 3.5. qMax keeps a grid
    // wider than the item at 0.
    const qreal x0 = m_justifyH ? qMax<qreal>(0, (w + m_squareSpacing - step * m_columnsCount) * 0.5) : 0;
    const qreal y0 = m_justifyV ? qMax<qreal>(0, (h + m_squareSpacing - step * m_rowsCount) * 0.5) : 0;
    painter->setRenderHint(QPainter::Antialiasing, m_squareRadius > 0);

    qreal x = x0;
    qreal y = y0;
    int column = 0;
    int penWidth = 0;
    bool first = true;
    bool previous = false;
    for (const bool filled : std::as_const(m_map)) {
        // Pen and brush are set again only where the state flips; first forces it for the opening
        // square, when previous holds no real state yet.
        if (first || filled != previous) {
            const QColor& border = filled ? m_filledSquareBorderColor : m_emptySquareBorderColor;
            const QColor& fill = filled ? m_filledSquareColor : m_emptySquareColor;
            if (border.isValid() && border != fill && border != QColor(Qt::transparent)) {
                painter->setPen(QPen(QBrush(border), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
                penWidth = 1;
            } else {
                painter->setPen(Qt::NoPen);
                penWidth = 0;
            }
            painter->setBrush(QBrush(fill, Qt::SolidPattern));
            first = false;
            previous = filled;
        }
        // A pen of width 1 reaches half a unit beyond each edge, so the rectangle is made 1
        // smaller: for size 10, a side of 9 plus its outline again covers 10.
        const QRectF square(x, y, m_squareSize - penWidth, m_squareSize - penWidth);
        if (m_squareRadius > 0)
            painter->drawRoundedRect(square, m_squareRadius, m_squareRadius, Qt::AbsoluteSize);
        else
            painter->drawRect(square);
        // Entries run left to right, then down: with 10 columns, entry 23 lands in column 3 of row
        // 2, both counted from 0.
        if (column + 1 < m_columnsCount) {
            ++column;
            x += step;
        } else {
            column = 0;
            x = x0;
            y += step;
        }
    }
}
