/*
 * Declares the part that joins the manager for renaming files to the engine connection.
 */
#pragma once

#include <QSharedPointer>

#include "qtabstractlxipcpart.h"

class QThread;
class RemoteUiRenameDownloadsFilesManager;

// The user interface's end of "uiRenameDownloadsFilesManager": always ready.
class LxIpcUiRenameDownloadsFilesManagerClient : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    // A null uiThread leaves the manager in the thread that builds this part.
    explicit LxIpcUiRenameDownloadsFilesManagerClient(QThread* uiThread, QObject* parent = nullptr);

    QSharedPointer<RemoteUiRenameDownloadsFilesManager> manager() const { return m_manager; }

public slots:
    void processLx(QVariantHash hash) override;

private:
    QSharedPointer<RemoteUiRenameDownloadsFilesManager> m_manager;
};
