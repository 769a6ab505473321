/*
 * Runs the server end of the frontend channel. Starting asks the shared channel factory for the
 * JSON requests object, then the cookies provider that needs it, then the LxIpc server object that
 * wraps the given socket server, and only then begins to listen. The incoming-downloads processor
 * and settings are not handed over as objects but as functions, called when they are needed. Each
 * factory entry may be empty, and its object is then null. A failed listen ends the start with an
 * error, while a stop closes the server and releases what the start created.
 */
#include "appremotefrontendservermodule.h"

#include <QCoreApplication>
#include <QThread>

#include "appfrontendchannelfactory.h"
#include "inet/qt/download/abstractincomingdownloadsprocessor.h"
#include "modules/appabstractuifrontendmodule.h"
#include "inet/qt/download/abstractnetworkcookiesprovider.h"
#include "qtabstractserver.h"
#include "qtabstractserverlxipc.h"
#include "qtapplogstream.h"
#include "qt/misc/qtlocalserverpath.h"
#include "uifrontendincomingdownloadsmodule.h"

AppRemoteFrontendServerModule::AppRemoteFrontendServerModule(
    QSharedPointer<QtAbstractServer> server, int headerMode, bool useCbor, bool keepAlive, QtSocketAddress address,
    QSharedPointer<UiFrontendIncomingDownloadsModule> incomingDownloads,
    QSharedPointer<AppAbstractUiFrontendModule> frontendModule,
    QSharedPointer<IdCounter> idCounter, QObject* parent)
    : QtAbstractModule(parent), m_server(std::move(server)), m_headerMode(headerMode), m_useCbor(useCbor),
      m_keepAlive(keepAlive), m_address(std::move(address)), m_incomingDownloads(std::move(incomingDownloads)),
      m_frontendModule(std::move(frontendModule)), m_idCounter(std::move(idCounter))
{
}

AppRemoteFrontendServerModule::~AppRemoteFrontendServerModule() = default;

QString AppRemoteFrontendServerModule::defaultServerName()
{
    return QtLocalServerPath::userScopedName(QStringLiteral("FDE8C8BF-2449-450F-AE70-B7E4C66101D7"));
}

void AppRemoteFrontendServerModule::initialize(bool init)
{
    // The module works only in its own thread; a call from another one is queued there and returns
    // before the start or stop has begun.
    if (QThread::currentThread() != thread())
    {
        QMetaObject::invokeMethod(this, "initialize", Qt::QueuedConnection, Q_ARG(bool, init));
        return;
    }
    setInitializeRunning(true, init);
    OMX_LOG_DEFAULT << "[AppRemoteFrontendServerModule]: initialize(" << int(init) << ") started";
    if (init)
    {
        const auto& factory = AppFrontendChannelFactory::instance();
        if (factory.jsonRequestsManager)
            m_jsonRequests = factory.jsonRequestsManager(m_idCounter);
        // The provider is built on the JSON requests object, so without that object there is none,
        // even if its factory entry is set.
        if (factory.cookiesProvider && m_jsonRequests)
            m_cookiesProvider = factory.cookiesProvider(m_jsonRequests);
        if (factory.serverLxIpc)
        {
            AppFrontendChannelFactory::ServerArgs args;
            args.server = m_server;
            args.headerMode = m_headerMode;
            args.jsonApiVersion = 1;
            args.cbor = m_useCbor;
            args.keepAlive = m_keepAlive;
            // Read per connection, so a connection after a restart of the
            // user interface's modules meets their new objects.
            const QWeakPointer<UiFrontendIncomingDownloadsModule> incoming = m_incomingDownloads;
            // The function keeps only a weak pointer, so a copy of it held by the server does not
            // prolong the life of the downloads module. Once that module is gone the result is
            // null, which the receiver must expect.
            args.incomingDownloads = [incoming]() -> QSharedPointer<AbstractIncomingDownloadsProcessor> {
                const auto module = incoming.toStrongRef();
                return module ? module->processor() : nullptr;
            };
            args.settings = [incoming]() -> QSharedPointer<QtAppAbstractSettingsManager> {
                const auto module = incoming.toStrongRef();
                return module ? module->frontendSettings() : nullptr;
            };
            args.jsonRequests = m_jsonRequests;
            // The arguments carry the same JSON requests object that the cookies provider uses, so
            // both work on one set of requests.
            m_serverLxIpc = factory.serverLxIpc(args);
        }
        // Connected by name because the base class pointer does not show the signal. Qt checks the
        // name at run time only: a class without activateMainWindow() still compiles, and the
        // connection just fails with a warning.
        if (m_serverLxIpc)
            connect(m_serverLxIpc.data(), SIGNAL(activateMainWindow()), this, SIGNAL(activateMainWindow()));
        // Listening comes last, so that the LxIpc object and its signal are in place before the
        // first client can connect.
        if (!m_server->listen(m_address))
        {
            const QString description = QCoreApplication::translate("AppRemoteFrontendServerModule",
                                                                    "App frontend's server listen failed.") +
                                        QLatin1Char('\n') +
                                        QCoreApplication::translate("AppRemoteFrontendServerModule", "Error") +
                                        QStringLiteral(": ") + m_server->errorString();
            OMX_LOG_DEFAULT << "[AppRemoteFrontendServerModule]: initialize(1) finished";
            // The failure is reported in place of the normal end of the start, hence the early
            // return. The objects made above stay until initialize(false) releases them.
            setInitFailed(true, genericError(1, OMX_SOURCE, description.toStdString()), true);
            return;
        }
    }
    else
    {
        // Closed first, so that no new client arrives while the objects behind the server go away.
        // The check allows a second stop, as the first one has already released m_server.
        if (m_server)
            m_server->close();
        m_cookiesProvider.reset();
        m_jsonRequests.reset();
        m_serverLxIpc.reset();
        // The module gets its server only through the constructor, so it serves for one start and
        // one stop; another start needs a new module.
        m_server.reset();
    }
    OMX_LOG_DEFAULT << "[AppRemoteFrontendServerModule]: initialize(" << int(init) << ") finished";
    setInitializeRunning(false, init);
}
