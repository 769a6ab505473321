/*
 * Loads the two stored times at construction and overwrites each when its event arrives, in memory
 * and in the misc data together. The application's quit is connected here, while
 * onSystemShuttingDown() has to be called or connected from outside. In read-only mode the stored
 * times can be read but are never written.
 */
#include "qtapplastshutdowntimemanager.h"

#include "qt/db/qtappmiscdatakeeper.h"

#include <QCoreApplication>

const char QtAppLastShutDownTimeManager::SystemTimeName[] = "LastSystemShutDownTime";
const char QtAppLastShutDownTimeManager::AppTimeName[] = "LastAppShutDownTime";

QtAppLastShutDownTimeManager::QtAppLastShutDownTimeManager(QSharedPointer<QtAppMiscDataKeeper> miscData,
                                                           bool readOnly, QObject* parent)
    : QObject(parent), m_miscData(std::move(miscData)), m_readOnly(readOnly)
{
    // Without a data keeper both times stay invalid QDateTime values.
    if (m_miscData) {
        m_systemShutDownTime = m_miscData->read(QLatin1String(SystemTimeName)).toDateTime();
        m_appShutDownTime = m_miscData->read(QLatin1String(AppTimeName)).toDateTime();
    }
    if (!m_readOnly) {
        // A direct connection stores the time while aboutToQuit is still being emitted; a queued
        // one could arrive after the loop has ended.
        if (auto* app = QCoreApplication::instance())
            connect(app, &QCoreApplication::aboutToQuit, this, &QtAppLastShutDownTimeManager::onAppAboutToQuit,
                    Qt::DirectConnection);
    }
}

void QtAppLastShutDownTimeManager::onSystemShuttingDown()
{
    if (m_readOnly || !m_miscData)
        return;
    m_systemShutDownTime = QDateTime::currentDateTime();
    m_miscData->write(QLatin1String(SystemTimeName), m_systemShutDownTime);
}

void QtAppLastShutDownTimeManager::onAppAboutToQuit()
{
    if (m_readOnly || !m_miscData)
        return;
    m_appShutDownTime = QDateTime::currentDateTime();
    m_miscData->write(QLatin1String(AppTimeName), m_appShutDownTime);
}
