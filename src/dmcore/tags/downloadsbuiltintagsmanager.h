#pragma once

#include <QHash>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QSharedPointer>

#include "inet/qt/download/abstractdownloadstagsmanager.h"
#include "inet/qt/download/manager/downloadsrecordspassbeside.h"

class AbstractDownloadsInfosKeeper;
struct AbstractDownloadPersistentInfo;

// The tags the program puts on downloads by itself ("Torrent", "Video",
// "Music"): a download carries one exactly while its record meets the tag's
// rule, so nobody can edit, set or clear them. Follows the records keeper in
// the engine thread; the queries may come from any thread. A reset's pass
// runs on a thread of its own, waited for by every query and later change.
// Lock order: the keeper's read lock, then the mutex; signals only after both
// are released.
class DownloadsBuiltInTagsManager : public AbstractDownloadsTagsManager
{
    Q_OBJECT

public:
    // Negative, so they never meet the user's tags.
    enum BuiltInTag { TorrentTag = -1, VideoTag = -3, MusicTag = -4 };

    explicit DownloadsBuiltInTagsManager(QSharedPointer<AbstractDownloadsInfosKeeper> infos, QObject* parent = nullptr);
    ~DownloadsBuiltInTagsManager() override;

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

public slots:
    void onInfosReseted();
    void onInfosAdded(QList<qint64> ids);
    void onInfosChanged(QList<qint64> ids);
    void onInfosRemoved(QList<qint64> ids);

private:
    // Ascending; the caller holds the keeper's read lock.
    QList<int> tagsOfDownload(qint64 id) const;
    static QList<int> tagsOfInfo(const AbstractDownloadPersistentInfo& info);
    // The caller holds the mutex.
    void forgetDownload(qint64 id, QSet<int>& changedTags);
    void emitChanges(const QList<qint64>& changedIds, const QSet<int>& changedTags);

    QSharedPointer<AbstractDownloadsInfosKeeper> m_infos;
    const QHash<int, QtTagInfo> m_tags;
    mutable QMutex m_mutex;
    QHash<qint64, QList<int>> m_downloadsTags;
    QHash<int, QSet<qint64>> m_downloadsByTag;
    // Last: destroyed first, it waits for a pass that fills the members above.
    DownloadsRecordsPassBeside m_resetPass;
};
