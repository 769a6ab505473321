/*
 * Registers the response pointer type once per process, so that queued signal connections can
 * carry it.
 */
#include "omxvltbhipctaskprocessor.h"

omxVltBhIpcTaskProcessor::omxVltBhIpcTaskProcessor(QObject* parent) : QObject(parent)
{
    static const int registered =
        qRegisterMetaType<std::shared_ptr<omxVltBhIpcTaskResponse>>("std::shared_ptr<omxVltBhIpcTaskResponse>");
    Q_UNUSED(registered);
}
