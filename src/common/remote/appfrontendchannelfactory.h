#pragma once

#include <QSharedPointer>
#include <atomic>
#include <functional>

class AbstractIncomingDownloadsProcessor;
class AbstractNetworkCookiesProvider;
class AbstractNewDownloadsRequestsKeeper;
class AbstractUiDownloadBuildAndAdd;
class AbstractUiDownloadsAutoRetryManager;
class AppSystemDefaultUserAgentManager;
class AppSystemDefaultWebBrowserManager;
class AppUrlCallProcessor;
class QtAbstractServer;
class QtAbstractServerLxIpc;
class QtAppAbstractSettingsManager;

// Where the frontend channel's modules get the objects of the browser
// integration library (processor, JSON requests, cookies, the LxIpc server):
// the program fills it, so neither library needs the other. An empty entry
// creates nothing.
struct AppFrontendChannelFactory
{
    using IdCounter = std::atomic<qint64>;
    using ProcessorSource = std::function<QSharedPointer<AbstractIncomingDownloadsProcessor>()>;
    using SettingsSource = std::function<QSharedPointer<QtAppAbstractSettingsManager>()>;

    struct ProcessorArgs
    {
        QSharedPointer<IdCounter> requestIds;
        QSharedPointer<AbstractNewDownloadsRequestsKeeper> requestsKeeper;
        QSharedPointer<AbstractUiDownloadBuildAndAdd> buildAndAdd;
        QSharedPointer<AbstractUiDownloadsAutoRetryManager> autoRetry;
        QSharedPointer<AppUrlCallProcessor> urlCalls;
        QSharedPointer<AppSystemDefaultUserAgentManager> userAgents;
        QSharedPointer<AppSystemDefaultWebBrowserManager> webBrowsers;
        // A silent job still open after this long is told handed on; 0: never.
        int silentAnswerWithinMs = 0;
    };
    struct ServerArgs
    {
        QSharedPointer<QtAbstractServer> server;
        int headerMode = 0;
        int jsonApiVersion = 1;
        bool cbor = false;
        bool keepAlive = false;
        ProcessorSource incomingDownloads;
        SettingsSource settings;
        QSharedPointer<QObject> jsonRequests;
    };

    std::function<QSharedPointer<AbstractIncomingDownloadsProcessor>(const ProcessorArgs&)> incomingDownloadsProcessor;
    std::function<QSharedPointer<QObject>(QSharedPointer<QtAppAbstractSettingsManager>,
                                          QSharedPointer<AbstractIncomingDownloadsProcessor>)>
        incomingDownloadsSettingsApply;
    std::function<QSharedPointer<QObject>(QSharedPointer<IdCounter>)> jsonRequestsManager;
    std::function<QSharedPointer<AbstractNetworkCookiesProvider>(QSharedPointer<QObject> jsonRequests)> cookiesProvider;
    // The server must have the signal activateMainWindow().
    std::function<QSharedPointer<QtAbstractServerLxIpc>(const ServerArgs&)> serverLxIpc;

    // The one the modules use.
    static AppFrontendChannelFactory& instance();
};
