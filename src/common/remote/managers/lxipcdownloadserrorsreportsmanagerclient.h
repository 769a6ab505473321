#pragma once

#include <QSharedPointer>

#include "qtabstractlxipcpart.h"

class QThread;
class RemoteDownloadsErrorsReportsManager;

// The user interface's end of "downloadsErrsReportsManager": ready once the
// engine has said whether it sends reports.
class LxIpcDownloadsErrorsReportsManagerClient : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    explicit LxIpcDownloadsErrorsReportsManagerClient(QThread* uiThread, QObject* parent = nullptr);

    QSharedPointer<RemoteDownloadsErrorsReportsManager> manager() const { return m_manager; }

public slots:
    void processLx(QVariantHash hash) override;

private:
    QSharedPointer<RemoteDownloadsErrorsReportsManager> m_manager;
};
