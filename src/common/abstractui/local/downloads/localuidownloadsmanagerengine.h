#pragma once

#include <QSharedPointer>

class AbstractDownloadsAutoStartPreventer;
class AbstractDownloadsFileExistsActionRequiredManager;
class AbstractDownloadsInfosKeeper;
class AbstractDownloadsManager;
class AbstractDownloadsTopmostLogics;
class AbstractDownloadsTracker;
class DownloadsStartedByUserManager;

// The engine objects the local downloads manager commands; any may be null,
// and then what needs it does nothing.
struct LocalUiDownloadsManagerEngine
{
    QSharedPointer<AbstractDownloadsManager> downloadsManager;
    QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper;
    QSharedPointer<AbstractDownloadsTracker> tracker;
    QSharedPointer<AbstractDownloadsTopmostLogics> topmostLogics;
    QSharedPointer<AbstractDownloadsAutoStartPreventer> autoStartPreventer;
    QSharedPointer<AbstractDownloadsFileExistsActionRequiredManager> fileExistsActionRequiredManager;
    QSharedPointer<DownloadsStartedByUserManager> startedByUserManager;
};
