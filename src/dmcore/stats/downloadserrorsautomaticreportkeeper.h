#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QSharedPointer>
#include <QVariantHash>

#include "app/qt/abstracterror.h"
#include "downloadserrorkind.h"

class DownloadsErrorsEverCollector;
class QtAppMiscDataKeeper;

// Counts the kinds of download errors until the update check sends them
// ("ders="), kept in misc data across restarts. The collector's thread
// counts; the item may be asked for from any thread.
class DownloadsErrorsAutomaticReportKeeper : public QObject
{
    Q_OBJECT
public:
    static const QString REPORT;

    DownloadsErrorsAutomaticReportKeeper(QSharedPointer<DownloadsErrorsEverCollector> collector,
                                         QSharedPointer<QtAppMiscDataKeeper> miscData, QObject* parent = nullptr);
    ~DownloadsErrorsAutomaticReportKeeper() override;

    // "ders=" and the counted errors; empty while none is counted.
    QByteArray statsQuery();

public slots:
    void onNewError(qint64 downloadId, AbstractError error);
    void reportSubmitted();

private:
    struct Count
    {
        AbstractError error;
        int count = 0;
    };

    void loadReport(const QMutexLocker<QMutex>& lock);
    QVariantHash serializeReport(const QMutexLocker<QMutex>& lock) const;
    void save(const QMutexLocker<QMutex>& lock);

    QSharedPointer<DownloadsErrorsEverCollector> m_collector;
    QSharedPointer<QtAppMiscDataKeeper> m_miscData;
    QMutex m_mutex;
    bool m_loaded = false;
    QHash<DownloadsErrorKind, Count> m_counts;
};
