/*
 * Declares the part that joins the file hash manager to the engine connection.
 */
#pragma once

#include <QSharedPointer>

#include "qtabstractlxipcpart.h"

class QThread;
class RemoteUiDownloadFileCryptographicHash;

// The user interface's end of "uiDownloadsFilesHash": always ready.
class LxIpcUiDownloadFileCryptographicHashClient : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    // With a null uiThread the manager stays in the thread that builds this part.
    explicit LxIpcUiDownloadFileCryptographicHashClient(QThread* uiThread, QObject* parent = nullptr);

    QSharedPointer<RemoteUiDownloadFileCryptographicHash> manager() const { return m_manager; }

public slots:
    void processLx(QVariantHash hash) override;
    void onConnectChanged(bool connected) override;

private:
    // Shared with callers of manager(), so it can outlive this part.
    QSharedPointer<RemoteUiDownloadFileCryptographicHash> m_manager;
};
