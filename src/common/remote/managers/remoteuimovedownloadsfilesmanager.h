#pragma once

#include <QVariantHash>

#include "files/abstractuimovedownloadsfilesmanager.h"

// Moves downloads' files on an engine in another process; keeps the engine's
// list of downloads whose move failed.
class RemoteUiMoveDownloadsFilesManager : public AbstractUiMoveDownloadsFilesManager
{
    Q_OBJECT
public:
    static QString name() { return QStringLiteral("uiMoveDownloadsFilesManager"); }

    explicit RemoteUiMoveDownloadsFilesManager(QObject* parent = nullptr);

    QList<double> pendingDownloadsIdsWithFailedMove() const override { return m_pending; }

public slots:
    void moveFiles(qlonglong downloadId, QString newDstPath) override;
    void abortMove(qlonglong downloadId) override;
    void retryFailedMove(qlonglong downloadId) override;
    void processResponse(const QVariantHash& hash);

signals:
    void sendRequest(QVariantHash hash);

private:
    void send(const QString& reason, qlonglong id, const QVariantHash& more = {});

    QList<double> m_pending;
};
