#pragma once

#include <QSharedPointer>

#include "qtabstractlxipcpart.h"

class AbstractUiDownloadsScheduler;

// The engine end of "uiDownloadsScheduler": sets and removes schedules; the
// schedules themselves reach the peer through "downloadsScheduleRecords".
class LxIpcUiDownloadsSchedulerServer : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    static QString name() { return QStringLiteral("uiDownloadsScheduler"); }

    explicit LxIpcUiDownloadsSchedulerServer(QSharedPointer<AbstractUiDownloadsScheduler> scheduler,
                                             QObject* parent = nullptr);

public slots:
    void processLx(QVariantHash hash) override;

private:
    QSharedPointer<AbstractUiDownloadsScheduler> m_scheduler;
};
