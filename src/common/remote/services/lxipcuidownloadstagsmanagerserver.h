#pragma once

#include <QList>
#include <QSharedPointer>

#include "qtabstractlxipcpart.h"

class AbstractDownloadsTagsManager;
class DownloadsTagsDetailsKeeper;

// The engine end of "uiDownloadsTagsManager": a full snapshot of the tags,
// their details and the downloads' tags on every connect and reset, then
// each change; the user's changes go to the engine's two tag objects.
class LxIpcUiDownloadsTagsManagerServer : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    static QString name() { return QStringLiteral("uiDownloadsTagsManager"); }

    LxIpcUiDownloadsTagsManagerServer(QSharedPointer<AbstractDownloadsTagsManager> tags,
                                      QSharedPointer<DownloadsTagsDetailsKeeper> details, QObject* parent = nullptr);

public slots:
    void processLx(QVariantHash hash) override;
    void onConnectChanged(bool connected) override;

private slots:
    void resetClient();
    void onDownloadsIdsWithTagChanged(int tagId);
    void onDownloadsTagsChanged(QList<qint64> downloadsIds);
    void onTagAdded(int tagId);
    void onTagChanged(int tagId);
    void onTagRemoved(int tagId);
    void onTagsDetailsWasReset();
    void onTagDetailsChanged(int tagId);
    void onTagDetailsRemoved(int tagId);

private:
    QVariantHash message(const QString& reason) const
    {
        return {{QStringLiteral("name"), name()}, {QStringLiteral("reason"), reason}};
    }
    QVariantList downloadsWithTag(int tagId) const;
    QVariantHash downloadTagsEntry(qint64 downloadId, const QList<int>& tags) const;

    QSharedPointer<AbstractDownloadsTagsManager> m_tags;
    QSharedPointer<DownloadsTagsDetailsKeeper> m_details;
    bool m_connected = false;
};
