#pragma once

#include "inet/qt/download/manager/abstractdownloadsumminfo.h"

#include <QList>
#include <QObject>

// What the downloads core reads of the summaries kept for parent downloads.
// Each call takes the source's own read lock, so a caller may hold the
// keepers' locks but must not hold the source's.
class AbstractParentDownloadsSummInfoSource : public QObject
{
    Q_OBJECT

public:
    explicit AbstractParentDownloadsSummInfoSource(QObject* parent = nullptr);
    ~AbstractParentDownloadsSummInfoSource() override;

    virtual bool hasSummInfo(qint64 id) const = 0;
    // A default summary when the source holds none for the id.
    virtual AbstractDownloadSummInfo summInfo(qint64 id) const = 0;

signals:
    void parentSummInfoChanged(const QList<qint64>& ids);
};
