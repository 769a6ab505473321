#pragma once

#include "qt/misc/qtsystemtheme.h"

#include <QDBusConnection>
#include <QObject>

// Reads the desktop's colour scheme from the settings portal, anew on every
// call: 1 Dark, 2 Light, anything else or no portal Unknown.
class QtSystemThemeManager : public QObject
{
    Q_OBJECT
public:
    explicit QtSystemThemeManager(QObject* parent = nullptr);
    QtSystemThemeManager(const QDBusConnection& bus, int timeoutMs, QObject* parent = nullptr);

    QtSystemTheme::Theme theme() const;

private:
    QDBusConnection m_bus;
    int m_timeoutMs;
};
