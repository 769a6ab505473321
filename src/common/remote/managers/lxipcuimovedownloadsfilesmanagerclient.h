/*
 * Declares the part that joins the manager for moving files to the engine connection.
 */
#pragma once

#include <QSharedPointer>

#include "qtabstractlxipcpart.h"

class QThread;
class RemoteUiMoveDownloadsFilesManager;

// The user interface's end of "uiMoveDownloadsFilesManager": always ready.
class LxIpcUiMoveDownloadsFilesManagerClient : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    // A null uiThread leaves the manager in the thread that builds this part.
    explicit LxIpcUiMoveDownloadsFilesManagerClient(QThread* uiThread, QObject* parent = nullptr);

    QSharedPointer<RemoteUiMoveDownloadsFilesManager> manager() const { return m_manager; }

public slots:
    void processLx(QVariantHash hash) override;

private:
    QSharedPointer<RemoteUiMoveDownloadsFilesManager> m_manager;
};
