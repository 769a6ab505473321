#pragma once

#include "inet/qt/download/manager/abstractdownloadruntimeinfo.h"

#include <QVariantHash>

// The key/value form of a run-time record as the engine's parts send it.
// Readers start from a default record and accept any map; an absent
// "storageId" reads 0 and an absent "totalProgress" 0, as peers expect.

QVariantHash toVariantHash(const AbstractDownloadRunTimeInfo& info);
AbstractDownloadRunTimeInfo runTimeInfoFromVariantHash(const QVariantHash& hash);

QVariantHash toVariantHash(const AbstractDownloadLiveState& live);
AbstractDownloadLiveState liveStateFromVariantHash(const QVariantHash& hash);

QVariantHash toVariantHash(const AbstractDownloadLockOperationInfo& operation);
AbstractDownloadLockOperationInfo lockOperationFromVariantHash(const QVariantHash& hash);
