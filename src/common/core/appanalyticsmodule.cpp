/*
 * Creates the analytics sink when the module starts and drops it when it stops. initialize() first
 * moves to the module's own thread, then brackets the change with two setInitializeRunning()
 * calls.
 */
#include "appanalyticsmodule.h"

#include <QThread>

#include "app/qt/qtanalyticsdummy.h"
#include "app/qt/qtqobjectstracker.h"

namespace {

// Deleted in its own thread, whichever thread lets the sink go.
void deleteAnalyticsSink(QtAbstractAnalytics* sink)
{
    if (!sink)
        return;
    if (sink->thread() == QThread::currentThread())
        delete sink;
    else
        sink->deleteLater();
}

} // namespace

AppAnalyticsModule::AppAnalyticsModule(QObject* parent) : QtAbstractModule(parent)
{
}

AppAnalyticsModule::~AppAnalyticsModule() = default;

void AppAnalyticsModule::initialize(bool init)
{
    if (thread() != QThread::currentThread()) {
        QMetaObject::invokeMethod(this, "initialize", Qt::QueuedConnection, Q_ARG(bool, init));
        return;
    }
    setInitializeRunning(true, init);
    // Stopping gives up the module's own reference; a sink still held through analytics() lives on
    // until its last holder lets go.
    if (!init)
        m_analytics.reset();
    else if (!m_analytics)
        m_analytics = QSharedPointer<QtAbstractAnalytics>(trackQObject(new QtAnalyticsDummy()), deleteAnalyticsSink);
    setInitializeRunning(false, init);
}
