/*
 * Builds and releases the user interface's side of incoming downloads. On start it creates the
 * URL-call processor, asks the channel factory for a downloads processor, ties the frontend
 * settings to that processor and wraps it in the tools object. Both factory hooks are optional, so
 * the processor and the settings apply may stay null while the tools exist regardless. The stop
 * releases the same objects in reverse order.
 */
#include "uifrontendincomingdownloadsmodule.h"

#include "app/qt/qtqobjectstracker.h"
#include "appfrontendchannelfactory.h"
#include "appqsettings.h"
#include "appurlcallprocessor.h"
#include "commonappcorehelper.h"
#include "incomingdownloadsmodule.h"
#include "modules/appabstractuifrontendmodule.h"
#include "inet/qt/download/abstractincomingdownloadsprocessor.h"
#include "qtapplogstream.h"
#include "uifrontendincomingdownloadstools.h"

UiFrontendIncomingDownloadsModule::UiFrontendIncomingDownloadsModule(
    QSharedPointer<CommonAppCoreHelper> coreHelper, QSharedPointer<IncomingDownloadsModule> incomingDownloads,
    QSharedPointer<AppAbstractUiFrontendModule> frontend, QObject* parent)
    : QtAbstractModule(parent), m_coreHelper(std::move(coreHelper)), m_incomingDownloads(std::move(incomingDownloads)),
      m_frontend(std::move(frontend))
{
}

UiFrontendIncomingDownloadsModule::~UiFrontendIncomingDownloadsModule() = default;

// Null without a frontend module; otherwise its settings as they are at the time of the call, not
// a copy kept from the start.
QSharedPointer<QtAppAbstractSettingsManager> UiFrontendIncomingDownloadsModule::frontendSettings() const
{
    return m_frontend ? m_frontend->m_settings : nullptr;
}

// Runs to its end within the call, so the running state is set and cleared here.
void UiFrontendIncomingDownloadsModule::initialize(bool init)
{
    setInitializeRunning(true, init);
    OMX_LOG_DEFAULT << "[UiFrontendIncomingDownloadsModule]: initialize(" << int(init) << ") started";
    const auto& factory = AppFrontendChannelFactory::instance();
    if (init)
    {
        m_urlCallProcessor = makeTrackedQObject<AppUrlCallProcessor>();
        if (factory.incomingDownloadsProcessor)
        {
            // Fields whose source is absent keep their defaults: the frontend and the core helper
            // may be null. The incoming downloads module is used without a check, so it must be
            // set when the factory has a processor hook.
            AppFrontendChannelFactory::ProcessorArgs args;
            args.requestIds = m_incomingDownloads->requestIdSource();
            args.requestsKeeper = m_incomingDownloads->requestsKeeper();
            if (m_frontend)
            {
                args.buildAndAdd = m_frontend->m_downloadBuildAndAdd;
                args.autoRetry = m_frontend->m_downloadsAutoRetryManager;
            }
            args.urlCalls = m_urlCallProcessor;
            if (m_coreHelper)
            {
                args.userAgents = m_coreHelper->systemDefaultUserAgentManager();
                args.webBrowsers = m_coreHelper->systemDefaultWebBrowserManager();
                // Well within the bound a second start waits for its answer.
                if (const auto ini = m_coreHelper->qsettings())
                    args.silentAnswerWithinMs = ini->handOverTimeoutMs() / 2;
            }
            // Comes after the URL-call processor, which is one of its arguments.
            m_processor = factory.incomingDownloadsProcessor(args);
        }
        if (factory.incomingDownloadsSettingsApply && m_processor)
            m_settingsApply = factory.incomingDownloadsSettingsApply(frontendSettings(), m_processor);
        // Created even when the processor is null; the tools then ignore requests.
        m_tools = makeTrackedQObject<UiFrontendIncomingDownloadsTools>(m_processor);
    }
    else
    {
        // Users go before what they were given: tools and settings apply first, then the
        // processor, then the URL-call processor.
        m_tools.reset();
        m_settingsApply.reset();
        m_processor.reset();
        m_urlCallProcessor.reset();
    }
    OMX_LOG_DEFAULT << "[UiFrontendIncomingDownloadsModule]: initialize(" << int(init) << ") finished";
    setInitializeRunning(false, init);
}
