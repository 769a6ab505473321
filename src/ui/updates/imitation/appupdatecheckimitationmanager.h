#pragma once

#include <QDateTime>
#include <QObject>
#include <QSharedPointer>
#include <QTimer>
#include <functional>

class AppMiscData;
class AppUpdateImitationManager;
class QtAppUpdatesChecksManager;

// Decides once a minute whether an imitated check is due: only while the
// automatic checks are off, a day after any check or successful imitation,
// three hours after an imitation of this run.
class AppUpdateCheckImitationManager : public QObject
{
    Q_OBJECT
public:
    struct Sources
    {
        QSharedPointer<QtAppUpdatesChecksManager> checksManager;
        QSharedPointer<AppUpdateImitationManager> imitationManager;
        QSharedPointer<AppMiscData> miscData;
        QString moduleName = QStringLiteral("Veltrane");
        std::function<QDateTime()> clock;
        // Milliseconds of a monotonic clock.
        std::function<qint64()> monotonicMs;
        int pauseMs = 60000;
    };

    explicit AppUpdateCheckImitationManager(Sources sources, QObject* parent = nullptr);

    static constexpr qint64 MinStartDistanceMs = 10800000;
    static constexpr qint64 RecentSecs = 86400;

private slots:
    void check();

private:
    bool isDue();
    qint64 monotonicNow() const;

    Sources m_sources;
    bool m_started = false;
    qint64 m_lastStartMs = 0;
    QTimer m_timer;
};
