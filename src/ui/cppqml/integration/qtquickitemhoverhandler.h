#pragma once

#include <QQuickItem>

// A hover test against the parent item with adjustable margins (QML type
// HoverHandler of CppControls 1.0), driven by the process's mouse tracker:
// negative margins end a hover a little inside the item's edge, positive ones
// begin it outside.
class QtQuickItemHoverHandler : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(bool hovered READ hovered NOTIFY hoveredChanged)
    Q_PROPERTY(int margins READ margins WRITE setMargins NOTIFY marginsChanged)
public:
    explicit QtQuickItemHoverHandler(QQuickItem* parent = nullptr);

    bool hovered() const { return m_hovered; }
    int margins() const { return m_margins; }
    void setMargins(int margins);

signals:
    void hoveredChanged();
    void marginsChanged();

public slots:
    void refresh();

private:
    bool m_hovered = false;
    int m_margins = 0;
};
