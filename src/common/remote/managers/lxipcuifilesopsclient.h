#pragma once

#include <QSharedPointer>

#include "qtabstractlxipcpart.h"

class QThread;
class RemoteUiFilesOps;

// The user interface's end of "uiFilesOps": as ready as its manager, which
// waits for the engine's "handshake".
class LxIpcUiFilesOpsClient : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    explicit LxIpcUiFilesOpsClient(QThread* uiThread, QObject* parent = nullptr);

    QSharedPointer<RemoteUiFilesOps> manager() const { return m_manager; }

public slots:
    void processLx(QVariantHash hash) override;
    void onConnectChanged(bool connected) override;

private:
    QSharedPointer<RemoteUiFilesOps> m_manager;
};
