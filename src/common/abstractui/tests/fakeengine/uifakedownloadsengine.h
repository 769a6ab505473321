#pragma once

#include "local/downloads/localuidownloadsmanagerengine.h"

#include <QSharedPointer>
#include <ctime>

class AbstractDownloadsFileExistsActionRequiredManager;
class AbstractDownloadsInfosChanger;
class UiFakeEngine;

// The engine objects that commands on downloads reach, beside the fake
// engine's: the file-exists questions with the engine's 80 s limit on a
// clock the test moves, the engine's unfiltered tracker, the users' starts
// and the records' changer.
struct UiFakeDownloadsEngine
{
    explicit UiFakeDownloadsEngine(UiFakeEngine& engine);
    ~UiFakeDownloadsEngine();

    LocalUiDownloadsManagerEngine localEngine() const;
    // The file-exists manager's once-a-second tick, at `now`.
    void tickFileExists();

    UiFakeEngine& engine;
    std::time_t now = 1000;
    QSharedPointer<AbstractDownloadsFileExistsActionRequiredManager> fileExists;
    QSharedPointer<AbstractDownloadsTracker> tracker;
    QSharedPointer<DownloadsStartedByUserManager> startedByUser;
    QSharedPointer<AbstractDownloadsInfosChanger> infosChanger;
};
