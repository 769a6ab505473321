#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <functional>

class AbstractDownloadsInfosKeeper;
class AbstractDownloadsRunTimeInfosKeeper;
class AbstractDownloadsTracker;

// Marks (run-time flag 0x1000) a partly done web download that fails with an
// HTTP error soon after it started: its link has likely expired. The mark
// goes with the first change of its downloaded bytes. Network thread.
class ExpiredDownloadsManager : public QObject
{
    Q_OBJECT
public:
    static constexpr quint64 LinkLikelyExpiredFlag = 0x1000;
    static constexpr qint64 MaxSecondsAfterStart = 120;
    using Clock = std::function<QDateTime()>;

    ExpiredDownloadsManager(QSharedPointer<AbstractDownloadsTracker> tracker,
                            QSharedPointer<AbstractDownloadsInfosKeeper> infos,
                            QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTimeInfos,
                            QObject* parent = nullptr);

    void setClock(Clock clock) { m_clock = std::move(clock); }
    bool isMarked(qint64 id) const { return m_marked.contains(id); }

private slots:
    void onDownloadsFailed(QList<qint64> ids);
    void onInfosChanged(QList<qint64> ids);
    void onInfosRemoved(QList<qint64> ids);

private:
    QSharedPointer<AbstractDownloadsTracker> m_tracker;
    QSharedPointer<AbstractDownloadsInfosKeeper> m_infos;
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> m_runTimeInfos;
    // Bytes downloaded when the download was marked.
    QHash<qint64, qint64> m_marked;
    Clock m_clock;
};
