#pragma once

#include <QSharedPointer>

#include "qtabstractlxipcpart.h"

class QThread;
class RemoteUiStoragesManager;

// The user interface's end of "uiStoragesManager": ready from the engine's
// storages list after each connect.
class LxIpcUiStoragesManagerClient : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    explicit LxIpcUiStoragesManagerClient(QThread* uiThread, QObject* parent = nullptr);

    QSharedPointer<RemoteUiStoragesManager> manager() const { return m_manager; }

public slots:
    void processLx(QVariantHash hash) override;
    void onConnectChanged(bool connected) override;
    void onStoragesChanged();

private:
    QSharedPointer<RemoteUiStoragesManager> m_manager;
};
