#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QSharedPointer>


class AbstractDownloadsInfosKeeper;
class QtAppMiscDataKeeper;
class QTimer;

// Of the downloads seen in a period, how many finished and how many failed.
// Downloads older than 30 days are folded into running totals; the figures
// are kept in the misc data across restarts. Read from any thread.
class AbstractDownloadManagerKpi : public QObject
{
    Q_OBJECT

public:
    struct Entry
    {
        QDateTime date;
        bool finished = false;
        bool failed = false;

        bool operator==(const Entry&) const = default;
    };

    struct Data
    {
        int archivedTotal = 0;
        int archivedFinished = 0;
        int archivedFailed = 0;
        QDateTime since;
        QHash<qint64, Entry> entries;
    };

    struct Value
    {
        int total = 0;
        int finished = 0;
        int failed = 0;

        bool operator==(const Value&) const = default;
    };

    static constexpr int SaveDelayMs = 1000;
    static constexpr int ArchiveAfterDays = 30;
    static constexpr qint32 StoredFormatVersion = 2;
    static const QString MiscDataName;

    AbstractDownloadManagerKpi(QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper,
                               QSharedPointer<QtAppMiscDataKeeper> miscData, QObject* parent = nullptr);
    ~AbstractDownloadManagerKpi() override;

    // A negative number of days means all time.
    Value kpi(int days) const;
    QDateTime lastCalcTime() const;
    // For tests that drive the delayed write.
    void setSaveDelayMs(int ms);
    // Entries the archiving looked at since the start; tests count them.
    qint64 entriesVisitedCount() const
    {
        QMutexLocker locker(&mutex);
        return entriesVisited;
    }

    // The stored form; fromStoredForm fails on anything damaged.
    static QByteArray toStoredForm(const Data& data);
    static bool fromStoredForm(const QByteArray& bytes, Data& data);

signals:
    void changed();

private slots:
    void reset();
    void onInfosChanged(const QList<qint64>& ids);
    void onInfosRemoved(const QList<qint64>& ids);
    void save();

private:
    bool load();
    // Archives the entries grown old: every entry once a quarter hour, else
    // only those changed since.
    void fold();
    void changedAndSaveLater();

    QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper;
    QSharedPointer<QtAppMiscDataKeeper> miscData;
    mutable QMutex mutex;
    Data data;
    // Changed since the last walk of every entry, and the quarter hour of that walk.
    QSet<qint64> touchedSinceWalk;
    qint64 walkQuarter = -1;
    qint64 entriesVisited = 0;
    QTimer* saveTimer = nullptr;
};
