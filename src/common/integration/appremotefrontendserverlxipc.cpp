/*
 * Assembles the request handlers that a peer reaches over one connection, as named parts under a
 * composite root. The parts are made new each time, while the sources and the JSON requests
 * manager given to the constructor are shared by all connections. A request to show the main
 * window travels the other way, from a connection's part out through the server's own signal.
 */
#include "appremotefrontendserverlxipc.h"

#include "app/qt/qtappabstractsettingsmanager.h"
#include "app/qt/qtqobjectstracker.h"
#include "inet/qt/download/abstractincomingdownloadsprocessor.h"
#include "lxipcfrontendmisctasksserver.h"
#include "lxipcincomingdownloadsserver.h"
#include "lxipcjsonrequests.h"
#include "lxipcsettings.h"
#include "lxipcstandinpart.h"
#include "qtapplogstream.h"
#include "qtlxipccompositepart.h"

// Only stores the two sources; neither is called before a connection arrives.
AppRemoteFrontendServerLxIpc::AppRemoteFrontendServerLxIpc(QSharedPointer<QtAbstractServer> server, int headerMode,
                                                           int jsonApiVersion, bool cbor, bool keepAlive,
                                                           ProcessorSource incomingDownloads, SettingsSource settings,
                                                           QSharedPointer<RemoteJsonRequestsManager> jsonRequests,
                                                           QObject* parent)
    : QtAbstractServerLxIpc(std::move(server), headerMode, cbor, keepAlive, parent), m_jsonApiVersion(jsonApiVersion),
      m_incomingDownloads(std::move(incomingDownloads)), m_settings(std::move(settings)),
      m_jsonRequests(std::move(jsonRequests))
{
}

// Both parameters stay unnamed because the parts depend on neither the socket nor the switch.
QSharedPointer<QtAbstractLxIpcPart> AppRemoteFrontendServerLxIpc::createProcessor(QSharedPointer<QtAbstractSocket>,
                                                                                  QSharedPointer<QtToggleSwitchObject>)
{
    // No gates: see the class comment.
    auto root = makeTrackedQObject<QtLxIpcCompositePart>(QSharedPointer<QtToggleSwitchObject>(),
                                                         QSharedPointer<QtToggleSwitchObject>());
    // Calling an empty std::function throws, so the source is tested first; the part is added even
    // when there is no processor.
    root->addPart(LxIpcIncomingDownloadsServer::name(),
                  makeTrackedQObject<LxIpcIncomingDownloadsServer>(m_incomingDownloads ? m_incomingDownloads()
                                                                                       : nullptr),
                  false, false);
    // The main program holds the settings: it takes single changes only.
    const auto settings = m_settings ? m_settings() : nullptr;
    // Held by the base type, since the two branches create different classes.
    QSharedPointer<QtAbstractLxIpcPart> settingsPart;
    // A null manager still leaves a part under the settings name, so the composite has the same
    // names either way.
    if (settings)
        settingsPart = makeTrackedQObject<LxIpcSettings>(settings, LxIpcSettings::ApplyChanged | LxIpcSettings::ForwardChanged |
                                                                   LxIpcSettings::ForwardAll | LxIpcSettings::ForwardReset);
    else
        settingsPart = makeTrackedQObject<LxIpcStandInPart>();
    root->addPart(LxIpcSettings::name(), settingsPart, false, false);
    root->addPart(LxIpcJsonRequests::name(), makeTrackedQObject<LxIpcJsonRequests>(m_jsonRequests, m_jsonApiVersion),
                  false, false);
    auto miscTasks = makeTrackedQObject<LxIpcFrontendMiscTasksServer>();
    // Signal to signal: listeners connect once to the server and hear every connection, and Qt
    // drops the link when either end is destroyed.
    connect(miscTasks.data(), &LxIpcFrontendMiscTasksServer::activateMainWindow, this,
            &AppRemoteFrontendServerLxIpc::activateMainWindow);
    root->addPart(LxIpcFrontendMiscTasksServer::name(), miscTasks, false, false);
    OMX_LOG_DEFAULT << "[AppRemoteFrontendServerLxIpc]: new connection";
    return root;
}
