#pragma once

#include "data/qt/qtreadlock.h"
#include "inet/qt/download/manager/abstractdownloadsumminfo.h"

#include <QList>
#include <QObject>
#include <QReadWriteLock>
#include <memory>

// What the downloads core and the views read of the summaries kept for parent
// downloads. The plain reads take the source's own read lock, so a caller may
// hold the keepers' locks but must not hold the source's; a caller reading
// many summaries holds readLock() and uses the NoLock reads.
class AbstractParentDownloadsSummInfoSource : public QObject
{
    Q_OBJECT

public:
    explicit AbstractParentDownloadsSummInfoSource(QObject* parent = nullptr);
    ~AbstractParentDownloadsSummInfoSource() override;

    virtual bool hasSummInfo(qint64 id) const = 0;
    // A default summary when the source holds none for the id.
    virtual AbstractDownloadSummInfo summInfo(qint64 id) const = 0;

    virtual QtReadLock readLock() const = 0;
    virtual bool hasSummInfoNoLock(qint64 id) const = 0;
    virtual AbstractDownloadSummInfo summInfoNoLock(qint64 id) const = 0;

signals:
    void parentSummInfoChanged(const QList<qint64>& ids);
};
