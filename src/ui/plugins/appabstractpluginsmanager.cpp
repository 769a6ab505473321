/*
 * The default background query calls queryInfo on the caller's thread, then queues the answer to
 * this object's thread; a context destroyed by then, or this manager's own end, means no answer.
 */
#include "appabstractpluginsmanager.h"

#include <QMetaObject>
#include <QPointer>

AppAbstractPluginsManager::AppAbstractPluginsManager(QObject* parent) : QObject(parent) {}
AppAbstractPluginsManager::~AppAbstractPluginsManager() = default;

void AppAbstractPluginsManager::queryInfoInBackground(const QString& distributivePath, QObject* context,
                                                      InfoAnswer answer)
{
    AbstractError error;
    QSharedPointer<AppAbstractPluginInfo> info = queryInfo(distributivePath, error);
    QMetaObject::invokeMethod(
        this,
        [guard = QPointer<QObject>(context), answer = std::move(answer), info, error] {
            if (guard)
                answer(info, error);
        },
        Qt::QueuedConnection);
}
