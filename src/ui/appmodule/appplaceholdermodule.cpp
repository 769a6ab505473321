/*
 * Reports the start and end of initialization at once, doing only a log line in between.
 */
#include "appplaceholdermodule.h"

#include <QThread>

#include "qtapplogstream.h"

AppPlaceholderModule::AppPlaceholderModule(QString moduleName, QObject* parent)
    : QtAbstractModule(parent), m_moduleName(std::move(moduleName))
{
}

void AppPlaceholderModule::initialize(bool init)
{
    // A call from another thread is queued to the object's own, so both state changes happen
    // there.
    if (thread() != QThread::currentThread()) {
        QMetaObject::invokeMethod(this, [this, init] { initialize(init); }, Qt::QueuedConnection);
        return;
    }
    setInitializeRunning(true, init);
    OMX_LOG_DEFAULT << "[AppPlaceholderModule]: " << m_moduleName << " initialize(" << int(init)
                    << ") (not built yet)";
    setInitializeRunning(false, init);
}
