#pragma once

#include <QSharedPointer>

#include "qtabstractlxipcpart.h"

class QThread;
class RemoteUiDownloadsModules;

// The user interface's end of "uiDownloadsModules"; unless always ready, as
// ready as its modules object, which waits for the engine's "uids".
class LxIpcUiDownloadsModulesClient : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    LxIpcUiDownloadsModulesClient(QThread* uiThread, bool alwaysReady, QObject* parent = nullptr);

    QSharedPointer<RemoteUiDownloadsModules> manager() const { return m_manager; }

public slots:
    void processLx(QVariantHash hash) override;
    void onConnectChanged(bool connected) override;

private:
    QSharedPointer<RemoteUiDownloadsModules> m_manager;
};
