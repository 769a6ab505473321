/*
 * Tests the global mouse position against the parent item and signals when the answer flips. All
 * of it happens in refresh(), which runs on each change the tracker reports and when the margins
 * change.
 */
#include "qtquickitemhoverhandler.h"

#include "qtmousetracker.h"

QtQuickItemHoverHandler::QtQuickItemHoverHandler(QQuickItem* parent) : QQuickItem(parent)
{
    if (auto* tracker = QtMouseTracker::instance()) {
        connect(tracker, &QtMouseTracker::changed, this, &QtQuickItemHoverHandler::refresh);
        refresh();
    }
}

void QtQuickItemHoverHandler::setMargins(int margins)
{
    if (m_margins == margins)
        return;
    m_margins = margins;
    emit marginsChanged();
    refresh();
}

void QtQuickItemHoverHandler::refresh()
{
    QQuickItem* target = parentItem();
    QtMouseTracker* tracker = QtMouseTracker::instance();
    // Without a parent or a tracker the last answer stays.
    if (!target || !tracker)
        return;
    const QPointF p = target->mapFromGlobal(QPointF(tracker->position()));
    bool hovered = false;
    if (m_margins == 0) {
        hovered = target->contains(p);
    } else {
        // For an item 100 wide, margins of 4 give e = -4 and accept x from -4 to below 104;
        // margins of -4 accept 4 to below 96.
        const qreal e = -m_margins;
        const qreal w = target->width();
        const qreal h = target->height();
        const bool inArea = p.x() >= e && p.y() >= e && p.x() < w - e && p.y() < h - e;
        if (inArea) {
            // A shrunken area lies within the item's bounds, so the item's own shape still has to
            // agree.
            if (m_margins < 0) {
                hovered = target->contains(p);
            } else {
                // The band around the item counts; inside it the item's own shape decides.
                const bool inBounds = p.x() >= 0 && p.y() >= 0 && p.x() < w && p.y() < h;
                hovered = inBounds ? target->contains(p) : true;
            }
        }
    }
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    emit hoveredChanged();
}
