#pragma once

#include "inet/qt/download/downloadautoretrystate.h"
#include "inet/qt/download/downloaderrorallowedtoautoretry.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QSharedPointer>
#include <functional>

#include "qt/db/abstractsqllaterwrites.h"
#include <memory>

class AbstractDownloadPersistentInfo;
class AbstractDownloadsAutoRetriesSqlTable;
class AbstractDownloadsInfosKeeper;
class AbstractDownloadsPack;
class AbstractDownloadsRunTimeInfosKeeper;
class AbstractDownloadsTopmostLogics;
class AbstractSqlDatabaseManager;
class DownloadsErrorsAllowedToAutoRetrySqlTable;
class QTimer;
struct AbstractError;

// Starts a download that stopped on an error worth another try again by
// itself, after a wait that grows with each failed try (seconds, then hours,
// then days), and gives up after 44 tries. The series and the error kinds the
// user allowed survive restarts in their tables. Lives in the engine thread;
// the plain getters and the two public slots may be called from any thread.
class AbstractDownloadsAutoRetryManager : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    AbstractDownloadsAutoRetryManager(QSharedPointer<AbstractSqlDatabaseManager> database,
                                      QSharedPointer<AbstractDownloadsTopmostLogics> topmostLogics,
                                      QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper,
                                      QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTimeInfos,
                                      QObject* parent = nullptr);
    ~AbstractDownloadsAutoRetryManager() override;

    static constexpr int FastTries = 30;
    static constexpr int HourlyTries = 7;
    static constexpr int DailyTries = 7;
    static constexpr qint64 ProgressToStartOver = 3072;
    static constexpr int PassIntervalMs = 1000;

    // For tests: the time source and the wait before a pass.
    void setClock(Clock clock);
    void setPassIntervalMs(int ms);

    bool isEnabled() const { return m_enabled; }
    QSet<DownloadErrorAllowedToAutoRetry> userDefinedAllowedErrors() const;
    QList<qint64> downloadsIdsToAutoRetry() const;
    // The download's series; a new one when it has none.
    DownloadAutoRetryState autoRetryRecord(qint64 id) const;

    static bool isErrorAutoRetryAllowedByCore(const AbstractError& error);
    // The wait before the try after `retryCount` tries, in seconds.
    static qint64 retryDelaySeconds(int retryCount);
    // From then on its rows are written through `writes`, never waited for.
    void setLaterWrites(QSharedPointer<AbstractSqlLaterWrites> writes);

signals:
    void userDefinedAllowedErrorsChanged();
    void downloadsIdsToAutoRetryChanged();

public slots:
    void enable(bool value);
    void allowError(DownloadErrorAllowedToAutoRetry e, bool allow);
    void forgetDownloadIdToAutoRetry(qlonglong id);

private slots:
    void onDownloadEnded(qint64 id);
    void onInfosRemoved(const QList<qint64>& ids);
    void processRecords();

private:
    // The caller holds the mutex for these two.
    void saveRecordRow(qint64 id, const DownloadAutoRetryState& record);
    void removeRecordRow(qint64 id);
    void writeAllowedErrorRow(const DownloadErrorAllowedToAutoRetry& error, bool allow);
    bool isDownloadErrorAutoRetryAllowed(const AbstractDownloadPersistentInfo& info) const;
    void scheduleRetry(qint64 id);
    void startProcessTimer();
    void forgetRecord(qint64 id);
    QSharedPointer<AbstractDownloadsPack> pack() const;
    QDateTime now() const;

    QSharedPointer<AbstractDownloadsTopmostLogics> m_topmostLogics;
    QSharedPointer<AbstractDownloadsInfosKeeper> m_infosKeeper;
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> m_runTimeInfos;
    bool m_enabled = false;
    // Shared with the writes handed over.
    QSharedPointer<AbstractDownloadsAutoRetriesSqlTable> m_recordsTable;
    QSharedPointer<DownloadsErrorsAllowedToAutoRetrySqlTable> m_allowedErrorsTable;
    QSharedPointer<AbstractSqlLaterWrites> m_writes;
    QHash<qint64, DownloadAutoRetryState> m_records;
    QSet<DownloadErrorAllowedToAutoRetry> m_userAllowedErrors;
    bool m_timerArmed = false;
    mutable QMutex m_mutex;
    Clock m_clock;
    QTimer* m_passTimer = nullptr;
};
