#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSharedPointer>

class AbstractDownloadsInfosKeeper;
class DownloadNetworkPriorityRule;

// The network priority of the downloads, kept in step with the records.
// A priority is kept once read or added: its one reader reads only running
// downloads, and a change of one nobody read moves nothing it holds, so a
// reset keeps none (a pass over every record at each start). Network thread.
class AbstractDownloadsPrioritiesTracker : public QObject
{
    Q_OBJECT
public:
    AbstractDownloadsPrioritiesTracker(QSharedPointer<AbstractDownloadsInfosKeeper> infos,
                                       QSharedPointer<DownloadNetworkPriorityRule> rule, QObject* parent = nullptr);

    // Computed from the record when not known yet, and kept; 0 without a record.
    int priority(qint64 id) const;

signals:
    void changed(QList<qint64> ids);

public slots:
    void onInfosReseted();
    void onInfosAdded(const QList<qint64>& ids);
    void onInfosChanged(const QList<qint64>& ids);
    void onInfosRemoved(const QList<qint64>& ids);

private:
    bool computed(qint64 id, int& priority) const;

    QSharedPointer<AbstractDownloadsInfosKeeper> m_infos;
    QSharedPointer<DownloadNetworkPriorityRule> m_rule;
    mutable QHash<qint64, int> m_priorities;
};
