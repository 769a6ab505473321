#pragma once

#include "qt/misc/qtabstracttagsmanager.h"

#include <QHash>
#include <QList>
#include <QSet>

// Which downloads carry which tags, over the tag definitions.
class AbstractDownloadsTagsManager : public QtAbstractTagsManager
{
    Q_OBJECT

public:
    explicit AbstractDownloadsTagsManager(QObject* parent = nullptr);

public slots:
    virtual QHash<qint64, QList<int>> downloadsTags() const = 0;
    // In ascending order.
    virtual QList<int> downloadTags(qint64 downloadId) const = 0;
    // One body for every holder: a search in the sorted downloadTags().
    virtual bool downloadHasTag(qint64 downloadId, int tagId) const;
    virtual void changeDownloadsTag(const QList<qint64>& downloadsIds, int tagId, bool setTag) = 0;
    virtual QSet<qint64> downloadsIdsWithTag(int tagId) const = 0;

signals:
    void reseted();
    void downloadsIdsWithTagChanged(int tagId);
    void downloadsTagsChanged(QList<qint64> downloadsIds);
};
