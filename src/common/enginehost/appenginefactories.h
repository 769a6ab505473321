#pragma once

#include <QSharedPointer>
#include <QThread>
#include <QUrl>
#include <QWeakPointer>

#include "app/qt/qtqobjectstracker.h"

class AbstractCustomProtocolUrlTranslator;
class AbstractDownloadsModules;
class AbstractDownloadsModulesProvidersCollection;
class AbstractNetworkCookiesProvider;
class AppNetworkCore;
class CommonAppCoreHelper;
class DmCoreModule;
class QtAbstractAnalytics;
class QtAbstractBatteryInfo;
class QtAbstractNetworkStatus;
class QtCloneableObject;
class QtNetworkOnlineStateForcedChecker;

// The creation functions of the engine's modules, shared by the program's
// start-up and the engine host: each object is registered with the object
// tracker and owned by a shared pointer whose deleter suits the thread it
// lives in. What comes from above the application core arrives through the
// engine's own interfaces.
namespace AppEngineFactories {

// Deleted at once in its own thread, else by its thread's event loop.
template <class T>
QSharedPointer<T> threadAware(T* object)
{
    return QSharedPointer<T>(trackQObject(object), [](T* o) {
        if (o->thread() == QThread::currentThread() || !o->thread() || !o->thread()->isRunning())
            delete o;
        else
            o->deleteLater();
    });
}

template <class T>
QSharedPointer<T> plain(T* object)
{
    return QSharedPointer<T>(trackQObject(object));
}

QSharedPointer<AbstractDownloadsModules> createDownloadsModules(
    const CommonAppCoreHelper& coreHelper, const AppNetworkCore& networkCore,
    QWeakPointer<AbstractCustomProtocolUrlTranslator> urlTranslator,
    QSharedPointer<AbstractDownloadsModulesProvidersCollection> libsCollection,
    QSharedPointer<AbstractNetworkCookiesProvider> cookiesProvider, QSharedPointer<QtCloneableObject> modulesApp);

struct DmCoreInputs
{
    QUrl errorsReportUrl;
    QSharedPointer<QtNetworkOnlineStateForcedChecker> onlineStateChecker;
    QSharedPointer<AbstractCustomProtocolUrlTranslator> urlTranslator;
    QSharedPointer<QtAbstractBatteryInfo> batteryInfo;
    QSharedPointer<QtAbstractNetworkStatus> networkStatus;
    QWeakPointer<QtAbstractAnalytics> analytics;
    // The sleep preventer and the last shutdown times, as the desktop gives them.
    bool optionalInputs = true;
};

// The engine module, told the built-in service hosts.
QSharedPointer<DmCoreModule> createDmCore(const CommonAppCoreHelper& coreHelper, const AppNetworkCore& networkCore,
                                          const QSharedPointer<AbstractDownloadsModules>& downloadsModules,
                                          const DmCoreInputs& inputs);

// The download-error report address with the common query of all parts.
QUrl errorsReportUrlWithQuery(const CommonAppCoreHelper& coreHelper, QUrl url);

} // namespace AppEngineFactories
