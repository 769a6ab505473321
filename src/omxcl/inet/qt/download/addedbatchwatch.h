#pragma once

#include "app/qt/abstracterror.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QSharedPointer>

class AbstractDownload;

// The downloads of a silent batch, watched from their add until each has failed, finished or
// taken bytes: a sender of a list hears of a link that failed, as the sender of one link does.
// A child still waiting (a queue, a slow server) after the bound counts as taken on.
class AddedBatchWatch : public QObject
{
    Q_OBJECT
public:
    AddedBatchWatch(qint64 id, const QList<QSharedPointer<AbstractDownload>>& downloads, int boundMs,
                    QObject* parent = nullptr);

    // Looks now: a batch whose children all ended before the add settles at once.
    void start();

    // Downloads read to tell whether they settled: one a change of a waiting download.
    qint64 reads() const { return m_reads; }

signals:
    // Once: the first failed child's error, in the list's order; code 0 when none failed.
    void settled(qint64 id, AbstractError error);

private:
    bool lookAt(const AbstractDownload& d);
    void look(AbstractDownload* d);
    void forget(AbstractDownload* d);
    void settle();

    qint64 m_id;
    QList<QSharedPointer<AbstractDownload>> m_downloads;
    int m_boundMs;
    QSet<AbstractDownload*> m_waiting;
    qint64 m_reads = 0;
    bool m_settled = false;
};
