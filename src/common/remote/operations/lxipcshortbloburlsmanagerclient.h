#pragma once

#include <QSharedPointer>

#include "qtabstractlxipcpart.h"

class AbstractShortBlobUrlsManager;
class ShortBlobUrlsManagerClient;

// The user interface's end of "shortBlobUrlsManager": owns the uploading
// client, which stays in the part's thread.
class LxIpcShortBlobUrlsManagerClient : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    explicit LxIpcShortBlobUrlsManagerClient(QObject* parent = nullptr);
    ~LxIpcShortBlobUrlsManagerClient() override;

    QSharedPointer<AbstractShortBlobUrlsManager> manager() const;

public slots:
    void processLx(QVariantHash hash) override;
    void onConnectChanged(bool connected) override;

private:
    QSharedPointer<ShortBlobUrlsManagerClient> m_client;
};
