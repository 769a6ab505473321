/*
 * Looks up settings by property name on a weakly held application object. Each getter takes a
 * strong reference for the length of the read, and a destroyed object or a missing property reads
 * as false or 0.
 */
#include "abstractdownloadmoduleapphelper.h"

#include <QVariant>

AbstractDownloadModuleAppHelper::AbstractDownloadModuleAppHelper(QWeakPointer<QObject> app, QObject* parent)
    : QObject(parent), m_app(std::move(app))
{
}

bool AbstractDownloadModuleAppHelper::pluginsAllowWbCookies() const
{
    const auto app = m_app.toStrongRef();
    return app && app->property("pluginsAllowWbCookies").toBool();
}

int AbstractDownloadModuleAppHelper::pluginsCallBoundMs() const
{
    const auto app = m_app.toStrongRef();
    return app ? app->property("pluginsCallBoundMs").toInt() : 0;
}

int AbstractDownloadModuleAppHelper::pluginsAnswerWaitMs() const
{
    const auto app = m_app.toStrongRef();
    return app ? app->property("pluginsAnswerWaitMs").toInt() : 0;
}
