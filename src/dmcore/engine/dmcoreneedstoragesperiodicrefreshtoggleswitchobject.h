#pragma once

#include <QList>
#include <QWeakPointer>

#include "qt/misc/qtabstracttoggleswitchsimpleobject.h"

class AbstractDownloadsTracker;

// On while downloads run or unfinished downloads wait to start by
// themselves: only then do the mounted storages need re-reading.
class DmCoreNeedStoragesPeriodicRefreshToggleSwitchObject : public QtAbstractToggleSwitchSimpleObject
{
    Q_OBJECT
public:
    explicit DmCoreNeedStoragesPeriodicRefreshToggleSwitchObject(QWeakPointer<AbstractDownloadsTracker> tracker,
                                                                 QObject* parent = nullptr);

private slots:
    void onDownloadsRunning(bool running);
    void onNonFinishedIdsWithAutoStartReseted();
    void onNonFinishedIdsWithAutoStartChanged(QList<qint64> ids, bool isAdded);

private:
    void updateSwitchedOn();

    QWeakPointer<AbstractDownloadsTracker> m_tracker;
};
