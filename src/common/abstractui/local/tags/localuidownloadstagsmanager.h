#pragma once

#include "tags/abstractuidownloadstagsmanager.h"

#include <QHash>
#include <QSharedPointer>

class AbstractDownloadsTagsManager;
class DmCoreModule;
class DownloadsTagsDetailsKeeper;
class LocalUiDownloadsTagManager;

// The tags of the engine of this process, one object per tag. Objects are
// replaced wholesale on a reset of the tags or of their details; the old
// ones stay valid until control returns to the event loop.
class LocalUiDownloadsTagsManager : public AbstractUiDownloadsTagsManager
{
    Q_OBJECT
public:
    // The engine's composite tags manager and tag details keeper.
    explicit LocalUiDownloadsTagsManager(const QSharedPointer<DmCoreModule>& engine, QObject* parent = nullptr);
    LocalUiDownloadsTagsManager(QSharedPointer<AbstractDownloadsTagsManager> tags,
                                QSharedPointer<DownloadsTagsDetailsKeeper> details, QObject* parent = nullptr);
    ~LocalUiDownloadsTagsManager() override;

    QList<int> allTagsIds() const override;
    AbstractUiDownloadsTagManager* tag(int id) const override;
    void acquireNextTagId() override;
    void addTag(int tagId, QString name, QColor color) override;
    void removeTag(int tagId) override;
    QList<int> downloadTags(qlonglong downloadId) const override;
    void changeDownloadsTag(QList<double> downloadsIds, int tagId, bool setTag) override;

private slots:
    void onTagAdded(int id);
    void onTagChanged(int id);
    void onTagRemoved(int id);
    void onDownloadsIdsWithTagChanged(int tagId);
    void onDownloadsTagsChanged(QList<qint64> downloadsIds);
    void onReseted();
    void onTagsDetailsWasReset();
    void onTagsDetailsChanged(int id);
    void onTagsDetailsRemoved(int id);

private:
    LocalUiDownloadsTagManager* createTag(int id);

    QSharedPointer<AbstractDownloadsTagsManager> m_tags;
    QSharedPointer<DownloadsTagsDetailsKeeper> m_details;
    QHash<int, LocalUiDownloadsTagManager*> m_cache;
};
