/*
 * Exposes one download's tags as a property that QML can bind to, with the tags manager as the
 * only store.
 */
#pragma once

#include <QList>
#include <QObject>
#include <QSharedPointer>

class AbstractUiDownloadsTagsManager;

// The tags of one download, for a QML delegate.
class AbstractUiDownloadTagsHelper : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<int> tags READ tags NOTIFY tagsChanged)

public:
    AbstractUiDownloadTagsHelper(qint64 downloadId, QSharedPointer<AbstractUiDownloadsTagsManager> tagsManager,
                                 QObject* parent = nullptr);
    ~AbstractUiDownloadTagsHelper() override;

    // Asks the manager on each call, so there is no copy to go stale.
    QList<int> tags() const;

signals:
    void tagsChanged();

private slots:
    void onDownloadsTagsChanged(QList<double> downloadsIds);

private:
    qint64 m_downloadId;
    // Shared, so the manager lives at least as long as this helper.
    QSharedPointer<AbstractUiDownloadsTagsManager> m_tagsManager;
};
