/*
 * Reads the package at once but queues the answer, so a caller on this object's thread has
 * returned from the call before its callback runs.
 */
#include "appabstractplugininstaller.h"

AppAbstractPluginInstaller::AppAbstractPluginInstaller(QObject* parent) : QObject(parent) {}
AppAbstractPluginInstaller::~AppAbstractPluginInstaller() = default;

void AppAbstractPluginInstaller::queryInfoInBackground(const QString& distributivePath, QObject* context,
                                                       InfoAnswer answer)
{
    AbstractError error;
    QSharedPointer<AppAbstractPluginInfo> info = queryInfo(distributivePath, error);
    answerLater(context, std::move(answer), std::move(info), error);
}

// The queued call belongs to this installer: if it is destroyed first, no answer comes, just as
// when context is gone.
void AppAbstractPluginInstaller::answerLater(QPointer<QObject> context, InfoAnswer answer,
                                             QSharedPointer<AppAbstractPluginInfo> info, AbstractError error)
{
    // The guard is read on this thread, the context's own.
    QMetaObject::invokeMethod(
        this,
        [context, answer = std::move(answer), info = std::move(info), error] {
            if (context)
                answer(info, error);
        },
        Qt::QueuedConnection);
}
