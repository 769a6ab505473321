#pragma once

#include <QSharedPointer>

#include "settings/abstractshortbloburlsmanager.h"

class ShortBlobUrlsManager;

// The engine's short blob URLs over its store: bytes a user interface in
// another process hands in, kept under a "blob:" URL that downloads modules
// read. An empty URL means the store refused the bytes.
class ShortBlobUrlsManagerServer : public AbstractShortBlobUrlsManager
{
    Q_OBJECT
public:
    explicit ShortBlobUrlsManagerServer(QSharedPointer<ShortBlobUrlsManager> store, QObject* parent = nullptr);

    qint64 nextRequestId() override { return m_nextRequestId++; }
    QString makeBlobUrl(const QString& name, const QString& mimeType, const QByteArray& bytes);

public slots:
    void generateBlobUrl(qint64 requestId, QString name, QString mimeType, QByteArray bytes) override;

private:
    QSharedPointer<ShortBlobUrlsManager> m_store;
    qint64 m_nextRequestId = 1;
};
