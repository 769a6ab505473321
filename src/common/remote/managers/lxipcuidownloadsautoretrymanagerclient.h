#pragma once

#include <QSharedPointer>

#include "qtabstractlxipcpart.h"

class QThread;
class RemoteUiDownloadsAutoRetryManager;

// The user interface's end of "uiDownloadsAutoRetryManager": asks for both
// lists on each connect; always ready.
class LxIpcUiDownloadsAutoRetryManagerClient : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    explicit LxIpcUiDownloadsAutoRetryManagerClient(QThread* uiThread, QObject* parent = nullptr);

    QSharedPointer<RemoteUiDownloadsAutoRetryManager> manager() const { return m_manager; }

public slots:
    void processLx(QVariantHash hash) override;
    void onConnectChanged(bool connected) override;

private:
    QSharedPointer<RemoteUiDownloadsAutoRetryManager> m_manager;
};
