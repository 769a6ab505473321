#pragma once

#include <QHash>
#include <QVariantHash>

#include "tags/abstractuidownloadstagsmanager.h"

class RemoteUiDownloadsTagManager;

// The tags of an engine in another process: one object per tag, kept across
// the engine's snapshots while the tag lives, and the tags of each download.
class RemoteUiDownloadsTagsManager : public AbstractUiDownloadsTagsManager
{
    Q_OBJECT
public:
    static QString name() { return QStringLiteral("uiDownloadsTagsManager"); }

    explicit RemoteUiDownloadsTagsManager(QObject* parent = nullptr);

    QList<int> allTagsIds() const override { return m_tags.keys(); }
    AbstractUiDownloadsTagManager* tag(int id) const override;
    void acquireNextTagId() override;
    void addTag(int tagId, QString name, QColor color) override;
    void removeTag(int tagId) override;
    QList<int> downloadTags(qlonglong downloadId) const override { return m_downloadsTags.value(downloadId); }
    void changeDownloadsTag(QList<double> downloadsIds, int tagId, bool setTag) override;

public slots:
    void processServerResponse(const QVariantHash& hash);

signals:
    void sendRequestToServer(QVariantHash hash);

private:
    RemoteUiDownloadsTagManager* makeTag(int id, bool readOnly);
    void reset(const QVariantHash& hash);
    void takeDownloadsTags(const QVariant& entries, bool replaceAll);
    void send(const QString& reason, QVariantHash keys);

    QHash<int, RemoteUiDownloadsTagManager*> m_tags;
    QHash<qint64, QList<int>> m_downloadsTags;
};
