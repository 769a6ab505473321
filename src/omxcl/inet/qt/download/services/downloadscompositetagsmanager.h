#pragma once

#include "inet/qt/download/abstractdownloadstagsmanager.h"

#include <QMutex>
#include <QSharedPointer>

// One tags manager over several: a tag belongs to the first member that has
// it, and every download's tags of all members are cached merged, ascending.
// A member's reset marks the cache stale; the first query or change after it
// rebuilds it, so a member's pass beside the engine's start is not waited for
// there. Lock order: the cache's mutex first, a member's own second.
class DownloadsCompositeTagsManager : public AbstractDownloadsTagsManager
{
    Q_OBJECT

public:
    using Member = QSharedPointer<AbstractDownloadsTagsManager>;

    DownloadsCompositeTagsManager(const QList<Member>& members, Member newTagsMember, QObject* parent = nullptr);
    ~DownloadsCompositeTagsManager() override;

    QHash<int, QtTagInfo> tags() const override;
    bool hasTag(int id) const override;
    QtTagInfo tag(int id) const override;
    bool isTagReadOnly(int id) const override;
    int acquireNextTagId() override;
    void addTag(int id, const QtTagInfo& info) override;
    void changeTag(int id, const QtTagInfo& info) override;
    void removeTag(int id) override;

    QHash<qint64, QList<int>> downloadsTags() const override;
    QList<int> downloadTags(qint64 downloadId) const override;
    void changeDownloadsTag(const QList<qint64>& downloadsIds, int tagId, bool setTag) override;
    QSet<qint64> downloadsIdsWithTag(int tagId) const override;

private slots:
    void onManagerReseted();
    void onManagerDownloadsTagsChanged(QList<qint64> downloadsIds);

private:
    Member owner(int tagId) const;
    void recomputeNoLock(qint64 downloadId) const;
    void rebuildIfStaleNoLock() const;

    QList<Member> m_members;
    Member m_newTagsMember;
    mutable QMutex m_mutex;
    mutable QHash<qint64, QList<int>> m_cache;
    mutable bool m_stale = true;
};
