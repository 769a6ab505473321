#pragma once

#include <QSharedPointer>

#include "qtabstractlxipcpart.h"

class AbstractDownloadsScheduleRecordsKeeper;
class QThread;
class RemoteUiDownloadsScheduler;

// The user interface's end of "uiDownloadsScheduler": sends only; the
// schedules come back through the schedule records' mirror.
class LxIpcUiDownloadsSchedulerClient : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    LxIpcUiDownloadsSchedulerClient(QThread* uiThread, QSharedPointer<AbstractDownloadsScheduleRecordsKeeper> records,
                                    QObject* parent = nullptr);

    QSharedPointer<RemoteUiDownloadsScheduler> manager() const { return m_manager; }

public slots:
    void processLx(QVariantHash hash) override;

private:
    QSharedPointer<RemoteUiDownloadsScheduler> m_manager;
};
