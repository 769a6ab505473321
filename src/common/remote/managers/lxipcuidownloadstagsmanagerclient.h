#pragma once

#include <QSharedPointer>

#include "qtabstractlxipcpart.h"

class QThread;
class RemoteUiDownloadsTagsManager;

// The user interface's end of "uiDownloadsTagsManager": ready from the
// engine's snapshot after each connect.
class LxIpcUiDownloadsTagsManagerClient : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    explicit LxIpcUiDownloadsTagsManagerClient(QThread* uiThread, QObject* parent = nullptr);

    QSharedPointer<RemoteUiDownloadsTagsManager> manager() const { return m_manager; }

public slots:
    void processLx(QVariantHash hash) override;
    void onConnectChanged(bool connected) override;
    void onUiWasReset();

private:
    QSharedPointer<RemoteUiDownloadsTagsManager> m_manager;
};
