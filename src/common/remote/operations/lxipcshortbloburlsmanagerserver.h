#pragma once

#include <QSharedPointer>

#include "qtabstractlxipcpart.h"

class ShortBlobUrlsManager;
class ShortBlobUrlsManagerServer;

// The engine end of "shortBlobUrlsManager": each upload is answered with its
// URL under the request's own id; a refused upload gets an empty URL.
class LxIpcShortBlobUrlsManagerServer : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    static QString name() { return QStringLiteral("shortBlobUrlsManager"); }

    explicit LxIpcShortBlobUrlsManagerServer(QSharedPointer<ShortBlobUrlsManager> store, QObject* parent = nullptr);
    ~LxIpcShortBlobUrlsManagerServer() override;

public slots:
    void processLx(QVariantHash hash) override;

private:
    QSharedPointer<ShortBlobUrlsManagerServer> m_manager;
};
