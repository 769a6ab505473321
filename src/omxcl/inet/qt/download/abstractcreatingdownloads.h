#pragma once

#include "app/qt/abstracterror.h"

#include <QSharedPointer>

class AbstractDownload;

// The downloads that are still being created, before the engine adds them,
// as the services that describe a download need to see them. Implemented by
// the engine's build-and-add; its read lock is taken inside each call.
class AbstractCreatingDownloads
{
public:
    virtual ~AbstractCreatingDownloads() = default;

    // Null when nothing is being created under the id.
    virtual QSharedPointer<AbstractDownload> creatingDownload(qint64 id, int index) const = 0;
    // The empty error when the creation has none.
    virtual AbstractError creationError(qint64 id, int index) const = 0;
};
