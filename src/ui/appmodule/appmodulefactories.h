#pragma once

#include <QObject>
#include <QSharedPointer>
#include <QSize>
#include <QThread>
#include <QUrl>
#include <QWeakPointer>

#include "app/qt/qtqobjectstracker.h"

class AbstractDownloadsModules;
class AbstractDownloadsModulesProvidersCollection;
class AbstractNetworkCookiesProvider;
class AppCustomProtocolUrlTranslator;
class AppNetworkCore;
class AppNetworkOnlineStateForcedChecker;
class CommonAppCoreHelper;
class DmCoreModule;
class DownloadsModulesApp;
class QtAbstractAnalytics;
class QtAbstractBatteryInfo;
class QtAbstractNetworkStatus;

// The creation functions of the program's modules: each object is registered
// with the object tracker and owned by a shared pointer whose deleter suits
// the thread it lives in.
namespace AppModuleFactories {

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
    QWeakPointer<AppCustomProtocolUrlTranslator> urlTranslator,
    QSharedPointer<AbstractDownloadsModulesProvidersCollection> libsCollection,
    QSharedPointer<AbstractNetworkCookiesProvider> cookiesProvider, QSharedPointer<DownloadsModulesApp> modulesApp);

struct DmCoreInputs
{
    QUrl errorsReportUrl;
    QSharedPointer<AppNetworkOnlineStateForcedChecker> onlineStateChecker;
    QSharedPointer<AppCustomProtocolUrlTranslator> urlTranslator;
    QSharedPointer<QtAbstractBatteryInfo> batteryInfo;
    QSharedPointer<QtAbstractNetworkStatus> networkStatus;
    QWeakPointer<QtAbstractAnalytics> analytics;
    // The sleep preventer and the last shutdown times, as the desktop gives them.
    bool optionalInputs = true;
};

QSharedPointer<DmCoreModule> createDmCore(const CommonAppCoreHelper& coreHelper, const AppNetworkCore& networkCore,
                                          const QSharedPointer<AbstractDownloadsModules>& downloadsModules,
                                          const DmCoreInputs& inputs);

// The download-error report address with the common query of all parts.
QUrl errorsReportUrlWithQuery(const CommonAppCoreHelper& coreHelper, QUrl url);

} // namespace AppModuleFactories
