#include "appremotefrontendclientlxipcprocessor.h"

#include "app/qt/qtappabstractsettingsmanager.h"
#include "app/qt/qtqobjectstracker.h"
#include "lxipcincomingdownloadsclient.h"
#include "lxipcjsonrequests.h"
#include "lxipcstandinpart.h"

AppRemoteFrontendClientLxIpcProcessor::AppRemoteFrontendClientLxIpcProcessor(
    QSharedPointer<QtAppAbstractSettingsManager> localSettings,
    QSharedPointer<RemoteIncomingDownloadsProcessor> processor,
    QSharedPointer<RemoteJsonRequestsManager> jsonRequests, int jsonApiVersion, QObject* parent)
    : QtLxIpcCompositePart({}, {}, parent), m_localSettings(std::move(localSettings))
{
    // The settings mirror and the window request of the frontend channel
    // take these names once they exist; until then the names are held.
    m_settingsPart = makeTrackedQObject<LxIpcStandInPart>();
    addPart(QStringLiteral("settings"), m_settingsPart, false, false);
    m_incomingDownloads = makeTrackedQObject<LxIpcIncomingDownloadsClient>(std::move(processor));
    addPart(LxIpcIncomingDownloadsClient::name(), m_incomingDownloads, false, false);
    m_jsonRequests = makeTrackedQObject<LxIpcJsonRequests>(std::move(jsonRequests), jsonApiVersion);
    addPart(LxIpcJsonRequests::name(), m_jsonRequests, false, false);
    m_miscTasksPart = makeTrackedQObject<LxIpcStandInPart>();
    addPart(QStringLiteral("miscTasks"), m_miscTasksPart, false, false);
}
