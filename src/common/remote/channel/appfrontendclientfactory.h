#pragma once

#include <QSharedPointer>
#include <atomic>
#include <functional>

class AbstractIncomingDownloadsProcessor;
class LxIpcMiscTasksClient;
class QtAbstractLxIpcPart;
class QtAppAbstractSettingsManager;

// Where the frontend client module gets the client end of the browser
// integration library (its registry and remote objects): each program that
// builds the module fills it, so this library needs none above it.
struct AppFrontendClientFactory
{
    using IdCounter = std::atomic<qint64>;

    struct Parts
    {
        QSharedPointer<AbstractIncomingDownloadsProcessor> incomingDownloads;
        QSharedPointer<QObject> jsonRequests;
        QSharedPointer<QtAbstractLxIpcPart> registry;
        QSharedPointer<LxIpcMiscTasksClient> miscTasks;
    };

    std::function<Parts(QSharedPointer<QtAppAbstractSettingsManager> settings, QSharedPointer<IdCounter> requestIds,
                        int jsonApiLevel)>
        create;

    // The one the module uses.
    static AppFrontendClientFactory& instance();
};
