/*
 * Declares a composite that joins the settings, downloads, JSON and miscellaneous parts of a
 * client into one connection end. The constructor takes what the parts work on, and the accessors
 * then hand out the finished parts for callers to connect to or send through.
 */
#pragma once

#include <QSharedPointer>

#include "qtlxipccompositepart.h"

// Forward declarations suffice for the shared pointers held below; code that uses a part must
// include that part's header.
class LxIpcIncomingDownloadsClient;
class LxIpcJsonRequests;
class LxIpcMiscTasksClient;
class QtAppAbstractSettingsManager;
class RemoteIncomingDownloadsProcessor;
class RemoteJsonRequestsManager;

// The client end of a frontend connection (the browser host, or a second
// vlt): the parts "settings", "incomingDownloads", "jsonRequests" and
// "miscTasks", in this order, none behind a gate.
class AppRemoteFrontendClientLxIpcProcessor : public QtLxIpcCompositePart
{
    Q_OBJECT
public:
    AppRemoteFrontendClientLxIpcProcessor(QSharedPointer<QtAppAbstractSettingsManager> localSettings,
                                          QSharedPointer<RemoteIncomingDownloadsProcessor> processor,
                                          QSharedPointer<RemoteJsonRequestsManager> jsonRequests, int jsonApiVersion,
                                          QObject* parent = nullptr);

    QSharedPointer<QtAbstractLxIpcPart> settingsPart() const { return m_settingsPart; }
    QSharedPointer<LxIpcMiscTasksClient> miscTasksPart() const { return m_miscTasksPart; }
    QSharedPointer<LxIpcIncomingDownloadsClient> incomingDownloadsPart() const { return m_incomingDownloads; }
    QSharedPointer<LxIpcJsonRequests> jsonRequestsPart() const { return m_jsonRequests; }

private:
    QSharedPointer<QtAppAbstractSettingsManager> m_localSettings;
    QSharedPointer<QtAbstractLxIpcPart> m_settingsPart;
    QSharedPointer<LxIpcMiscTasksClient> m_miscTasksPart;
    QSharedPointer<LxIpcIncomingDownloadsClient> m_incomingDownloads;
    QSharedPointer<LxIpcJsonRequests> m_jsonRequests;
};
