/*
 * Declares a QML item that shows a list of booleans as a grid of squares. The writable properties
 * set the content and the look, while the column and row counts are read-only results of the
 * item's size, the square size and the spacing. QML can read the counts, build a map of columns
 * times rows entries and hand it back for painting.
 */
#pragma once

#include <QColor>
#include <QList>
#include <QMutex>
#include <QQuickPaintedItem>

class QTimer;

// ProgressMap of CppControls: a grid of squares, filled where the map is true.
// The state is guarded by one mutex, since painting may run on the render thread.
class QtQuickProgressMapControl : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(QList<bool> map READ map WRITE setMap NOTIFY mapChanged)
    Q_PROPERTY(qreal squareSize READ squareSize WRITE setSquareSize NOTIFY squareSizeChanged)
    Q_PROPERTY(qreal squareRadius READ squareRadius WRITE setSquareRadius NOTIFY squareRadiusChanged)
    Q_PROPERTY(qreal squareSpacing READ squareSpacing WRITE setSquareSpacing NOTIFY squareSpacingChanged)
    Q_PROPERTY(QColor filledSquareBorderColor READ filledSquareBorderColor WRITE setFilledSquareBorderColor NOTIFY
                   filledSquareBorderColorChanged)
    Q_PROPERTY(QColor filledSquareColor READ filledSquareColor WRITE setFilledSquareColor NOTIFY
                   filledSquareColorChanged)
    Q_PROPERTY(QColor emptySquareBorderColor READ emptySquareBorderColor WRITE setEmptySquareBorderColor NOTIFY
                   emptySquareBorderColorChanged)
    Q_PROPERTY(QColor emptySquareColor READ emptySquareColor WRITE setEmptySquareColor NOTIFY emptySquareColorChanged)
    Q_PROPERTY(bool justifyH READ justifyH WRITE setJustifyH NOTIFY justifyHChanged)
    Q_PROPERTY(bool justifyV READ justifyV WRITE setJustifyV NOTIFY justifyVChanged)
    Q_PROPERTY(int columnsCount READ columnsCount NOTIFY columnsCountChanged)
    Q_PROPERTY(int rowsCount READ rowsCount NOTIFY rowsCountChanged)
public:
    // Changes that arrive within this time after the first one share a single repaint.
    static constexpr int RepaintDelayMs = 300;

    explicit QtQuickProgressMapControl(QQuickItem* parent = nullptr);

    QList<bool> map() const;
    void setMap(const QList<bool>& map);
    qreal squareSize() const;
    void setSquareSize(qreal value);
    qreal squareRadius() const;
    void setSquareRadius(qreal value);
    qreal squareSpacing() const;
    void setSquareSpacing(qreal value);
    QColor filledSquareBorderColor() const;
    void setFilledSquareBorderColor(const QColor& value);
    QColor filledSquareColor() const;
    void setFilledSquareColor(const QColor& value);
    QColor emptySquareBorderColor() const;
    void setEmptySquareBorderColor(const QColor& value);
    QColor emptySquareColor() const;
    void setEmptySquareColor(const QColor& value);
    bool justifyH() const;
    void setJustifyH(bool value);
    bool justifyV() const;
    void setJustifyV(bool value);
    int columnsCount() const;
    int rowsCount() const;

    // Called by Qt Quick, not by this class. A map whose length is not columnsCount() *
    // rowsCount() leaves the item blank.
    void paint(QPainter* painter) override;

    // Squares that fit into a length; 0 where the quotient is not a finite positive number.
    static int fittingCount(qreal length, qreal size, qreal spacing);

signals:
    void mapChanged();
    void squareSizeChanged();
    void squareRadiusChanged();
    void squareSpacingChanged();
    void filledSquareBorderColorChanged();
    void filledSquareColorChanged();
    void emptySquareBorderColorChanged();
    void emptySquareColorChanged();
    void justifyHChanged();
    void justifyVChanged();
    void columnsCountChanged();
    void rowsCountChanged();

public:
    // Runs by itself when the geometry changes; a call that finds the same counts emits nothing.
    Q_INVOKABLE void calcRowsAndColumnsCount();
    // Delayed and merged with other requests, whereas repaint() below asks for the paint at once.
    Q_INVOKABLE void scheduleRepaint();
    Q_INVOKABLE void repaint();

private:
    // Stores under the lock and emits after it, only on a change.
    template <class T, class Equal>
    void store(T& member, const T& value, void (QtQuickProgressMapControl::*changed)(), Equal equal);

    // Mutable because the const getters lock it too. It is not recursive, so do not call a getter
    // or emit a signal while holding it.
    mutable QMutex m_mutex;
    // One entry per square, row after row.
    QList<bool> m_map;
    qreal m_squareSize = 10;
    // 0 draws plain rectangles without antialiasing.
    qreal m_squareRadius = 0;
    // Lies between squares only, not around the grid.
    qreal m_squareSpacing = 2;
    // Invalid until set, and an invalid border colour means no outline.
    QColor m_filledSquareBorderColor;
    QColor m_filledSquareColor;
    QColor m_emptySquareBorderColor;
    QColor m_emptySquareColor;
    // True centres the grid in the spare space; false starts it at the left edge, or at the top
    // for m_justifyV.
    bool m_justifyH = true;
    bool m_justifyV = true;
    // Written only by calcRowsAndColumnsCount; 0 when not even one square fits.
    int m_columnsCount = 0;
    int m_rowsCount = 0;
    QTimer* m_repaintTimer;
};
