#pragma once

#include "app/qt/qtrunningobject.h"

// The base of the engine's per-download task performers (moving, renaming
// files); they report their work through the running flag.
class AbstractDownloadsTasksPerformer : public QtRunningObject
{
    Q_OBJECT
public:
    explicit AbstractDownloadsTasksPerformer(QObject* parent = nullptr);
};
