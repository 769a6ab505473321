/*
 * Declares the part that joins the export and import manager to the engine connection.
 */
#pragma once

#include <QSharedPointer>

#include "qtabstractlxipcpart.h"

class QThread;
class RemoteUiExportImport;

// The user interface's end of "uiExportImport": always ready.
class LxIpcUiExportImportClient : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    explicit LxIpcUiExportImportClient(QThread* uiThread, QObject* parent = nullptr);

    QSharedPointer<RemoteUiExportImport> manager() const { return m_manager; }

public slots:
    void processLx(QVariantHash hash) override;

private:
    // Callers of manager() share ownership, so it can outlive this part.
    QSharedPointer<RemoteUiExportImport> m_manager;
};
