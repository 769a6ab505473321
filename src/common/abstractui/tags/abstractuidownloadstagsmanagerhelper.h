#pragma once

#include <QHash>
#include <QObject>
#include <QSharedPointer>

class AbstractUiDownloadsTagManagerHelper;
class AbstractUiDownloadsTagsManager;
class AbstractUiDownloadsTracker;

// One lasting per-tag helper for each tag asked for, kept until the tag goes.
class AbstractUiDownloadsTagsManagerHelper : public QObject
{
    Q_OBJECT

public:
    AbstractUiDownloadsTagsManagerHelper(QSharedPointer<AbstractUiDownloadsTagsManager> tagsManager,
                                         QSharedPointer<AbstractUiDownloadsTracker> downloadsTracker,
                                         QObject* parent = nullptr);
    ~AbstractUiDownloadsTagsManagerHelper() override;

    // Null, and nothing cached, for a tag that does not exist.
    Q_INVOKABLE AbstractUiDownloadsTagManagerHelper* tagHelper(int id);

private slots:
    void onTagRemoved(int id);
    void onTagsWasReset();

private:
    QSharedPointer<AbstractUiDownloadsTagsManager> m_tagsManager;
    QSharedPointer<AbstractUiDownloadsTracker> m_downloadsTracker;
    QHash<int, AbstractUiDownloadsTagManagerHelper*> m_helpers;
};
