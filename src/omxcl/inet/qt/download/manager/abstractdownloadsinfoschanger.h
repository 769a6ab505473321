#pragma once

#include <QList>
#include <QObject>
#include <QSharedPointer>

class AbstractDownloadInfoChanger;

// Hands out the info changer of any download by id.
class AbstractDownloadsInfosChanger : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Null when the download has none.
    virtual QSharedPointer<AbstractDownloadInfoChanger> downloadInfoChanger(qint64 id) = 0;
    // Each download gets the order at the same position; lists of different
    // lengths change nothing.
    virtual void setDownloadsOrder(QList<qint64> ids, QList<qint64> orders) = 0;
};
