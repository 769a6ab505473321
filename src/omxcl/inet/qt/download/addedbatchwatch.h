#pragma once

#include "app/qt/abstracterror.h"

#include <QList>
#include <QObject>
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

signals:
    // Once: the first failed child's error, in the list's order; code 0 when none failed.
    void settled(qint64 id, AbstractError error);

private:
    void look();
    void settle();

    qint64 m_id;
    QList<QSharedPointer<AbstractDownload>> m_downloads;
    int m_boundMs;
    bool m_settled = false;
};
