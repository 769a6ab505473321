#pragma once

#include "app/qt/abstracterror.h"

#include <QDateTime>
#include <QMetaType>

// Progress of the file task that holds a download's lock.
struct AbstractDownloadLockOperationInfo
{
    bool running = false;
    qint64 currentProgress = 0;
    qint64 totalProgress = -1;
    AbstractError error;
    QDateTime errorTime;

    // Errors are compared by code, and by category only when both carry the same non-zero code.
    bool differsFrom(const AbstractDownloadLockOperationInfo& other) const;
    // No task has run: every field as a new record has it.
    bool isDefault() const;
};

Q_DECLARE_METATYPE(AbstractDownloadLockOperationInfo)
