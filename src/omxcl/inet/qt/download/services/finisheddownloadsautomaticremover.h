#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <functional>

class AbstractDownloadsInfosKeeper;
class AbstractDownloadsTopmostLogics;
class AbstractDownloadsTracker;
class QTimer;
class QtAppMiscDataKeeper;

// Takes finished downloads off the list by itself (never their files): shortly
// after they finish (mode 0), or once they have been finished for the kept days
// (mode 1, and then only downloads that finished after the removal was last
// switched on, a moment kept in the misc data). Only downloads that came from
// new-download requests are removed, so a batch's children stay with their
// parent. Engine thread.
class FinishedDownloadsAutomaticRemover : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    static constexpr int RecordsPassIntervalMs = 1000;
    static constexpr int InfosPassIntervalMs = 60000;
    static constexpr qint64 MinimumRecordAgeMs = 1000;

    FinishedDownloadsAutomaticRemover(QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper,
                                      QSharedPointer<AbstractDownloadsTracker> tracker,
                                      QSharedPointer<AbstractDownloadsTopmostLogics> topmostLogics,
                                      QSharedPointer<QtAppMiscDataKeeper> miscData, QObject* parent = nullptr);
    ~FinishedDownloadsAutomaticRemover() override;

    // For tests: the time source and the waits before the passes.
    void setClock(Clock clock);
    void setPassIntervals(int recordsMs, int infosMs);

    bool isEnabled() const { return m_enabled; }
    int mode() const { return m_mode; }
    int keepDays() const { return m_keepDays; }
    QDateTime lastTimeEnabled() const { return m_lastTimeEnabled; }

    void setEnabled(bool on);
    void setMode(int mode);
    void setKeepDays(int days);
    // The engine settings "AutoRemoveFinishedDownloads" and
    // "AutoRemoveFinishedDownloads_KeepDays" as integers, in the order they apply.
    void applySettings(int autoRemoveFinishedDownloads, int keepDays);

private slots:
    void onDownloadsFinished(QList<qint64> ids);
    void processRecords();
    void processInfos();

private:
    struct FinishedRecord
    {
        qint64 id = -1;
        QDateTime finishedAt;
    };

    QDateTime now() const;
    void removeDownloads(const QList<qint64>& ids);

    QSharedPointer<AbstractDownloadsInfosKeeper> m_infosKeeper;
    QSharedPointer<AbstractDownloadsTracker> m_tracker;
    QSharedPointer<AbstractDownloadsTopmostLogics> m_topmostLogics;
    QSharedPointer<QtAppMiscDataKeeper> m_miscData;
    bool m_enabled = false;
    int m_mode = 0;
    int m_keepDays = 1;
    QList<FinishedRecord> m_records;
    QDateTime m_lastTimeEnabled;
    Clock m_clock;
    // One timer per pass: restarting it never adds a second chain of passes.
    QTimer* m_recordsTimer;
    QTimer* m_infosTimer;
};
