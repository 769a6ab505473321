#pragma once

#include "update/qt/qtappupdatesmanager.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSharedPointer>
#include <QTimer>

#include <functional>

// Starts automatic update checks: at most once a day after a module's last
// check, once in three hours within one run, and from scratch for a module
// holding an update only when its last check is over three days old.
class QtAppUpdatesChecksManager : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    explicit QtAppUpdatesChecksManager(QSharedPointer<QtAppUpdatesManager> updatesManager, QObject* parent = nullptr,
                                       int intervalMs = 60000, Clock clock = {});

    int secsSinceLastAutoCheck(const QString& moduleName) const;
    int secsSinceLastCheck(const QString& moduleName) const;
    bool isAutoCheckEnabled() const { return m_autoCheckEnabled; }
    bool isTimerActive() const { return m_timer.isActive(); }

public slots:
    // A program refreshes what its checks carry before they are queued.
    virtual void launchScheduledUpdatesChecks();
    void enableAutoCheck(bool enable);
    void touchLastAutoCheckTime(const QString& moduleName);

private:
    void checkModule(const QString& name);

    QSharedPointer<QtAppUpdatesManager> m_updatesManager;
    bool m_autoCheckEnabled = false;
    QTimer m_timer;
    QHash<QString, qint64> m_lastAutoCheckTimes;
    Clock m_clock;
};
