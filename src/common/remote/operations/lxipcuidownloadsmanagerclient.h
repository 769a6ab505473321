#pragma once

#include <QSharedPointer>

#include "qtabstractlxipcpart.h"

class AbstractDownloadsInfosKeeper;
class QThread;
class RemoteUiDownloadsManager;

// The user interface's end of "uiDownloadsManager": owns the remote manager,
// which lives in the user interface's thread.
class LxIpcUiDownloadsManagerClient : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    LxIpcUiDownloadsManagerClient(QThread* uiThread, bool localBackend,
                                  QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper, QObject* parent = nullptr);

    QSharedPointer<RemoteUiDownloadsManager> manager() const { return m_manager; }

public slots:
    void processLx(QVariantHash hash) override;
    void onConnectChanged(bool connected) override;

private:
    QSharedPointer<RemoteUiDownloadsManager> m_manager;
};
