/*
 * Assembles the client end of a frontend connection: the constructor creates four parts, registers
 * each under its name and keeps a shared pointer for the accessors. Messages are handled by the
 * parts themselves, so nothing but this wiring happens here.
 */
#include "appremotefrontendclientlxipcprocessor.h"

#include "app/qt/qtappabstractsettingsmanager.h"
#include "app/qt/qtqobjectstracker.h"
#include "lxipcincomingdownloadsclient.h"
#include "lxipcjsonrequests.h"
#include "lxipcmisctasksclient.h"
#include "lxipcsettings.h"
#include "lxipcstandinpart.h"

// localSettings may be null. The member is tested in the body, since the parameter has already
// been moved from.
AppRemoteFrontendClientLxIpcProcessor::AppRemoteFrontendClientLxIpcProcessor(
    QSharedPointer<QtAppAbstractSettingsManager> localSettings,
    QSharedPointer<RemoteIncomingDownloadsProcessor> processor,
    QSharedPointer<RemoteJsonRequestsManager> jsonRequests, int jsonApiVersion, QObject* parent)
    : QtLxIpcCompositePart({}, {}, parent), m_localSettings(std::move(localSettings))
{
    // Without a settings store the name is held but nothing is mirrored.
    if (m_localSettings)
        m_settingsPart = makeTrackedQObject<LxIpcSettings>(
            m_localSettings, LxIpcSettings::ApplyChanged | LxIpcSettings::ApplyAll | LxIpcSettings::ApplyReset |
                                 LxIpcSettings::ForwardChanged | LxIpcSettings::QueryAllOnConnect);
    else
        m_settingsPart = makeTrackedQObject<LxIpcStandInPart>();
    addPart(QStringLiteral("settings"), m_settingsPart, false, false);
    // The processor and, below, the requests manager are moved into their parts; this class keeps
    // no pointer of its own to either.
    m_incomingDownloads = makeTrackedQObject<LxIpcIncomingDownloadsClient>(std::move(processor));
    addPart(LxIpcIncomingDownloadsClient::name(), m_incomingDownloads, false, false);
    m_jsonRequests = makeTrackedQObject<LxIpcJsonRequests>(std::move(jsonRequests), jsonApiVersion);
    addPart(LxIpcJsonRequests::name(), m_jsonRequests, false, false);
    m_miscTasksPart = makeTrackedQObject<LxIpcMiscTasksClient>();
    addPart(QStringLiteral("miscTasks"), m_miscTasksPart, false, false);
}
