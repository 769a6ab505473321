#pragma once

#include <QList>
#include <QVariantHash>
#include <atomic>

#include "settings/abstractshortbloburlsmanager.h"

// Uploads of a user interface to an engine in another process: each is one
// "shortBlobUrlsManager" request, held back while the connection is down and
// sent in order once it is up; the engine's answer names the request's id.
class ShortBlobUrlsManagerClient : public AbstractShortBlobUrlsManager
{
    Q_OBJECT
public:
    explicit ShortBlobUrlsManagerClient(QObject* parent = nullptr);

    qint64 nextRequestId() override { return m_nextId.fetch_add(1); }

signals:
    void sendLx(QVariantHash hash);

public slots:
    void generateBlobUrl(qint64 requestId, QString name, QString mimeType, QByteArray bytes) override;
    void processLx(QVariantHash hash);
    void onConnectChanged(bool connected);

private:
    std::atomic<qint64> m_nextId{1};
    bool m_connected = false;
    QList<QVariantHash> m_pending;
};
