/*
 * Serves one module's custom information values to a peer. A "getCustomInfo" request puts the id
 * into m_watchedIds, and that set decides which later changes are forwarded and which values are
 * sent again on connect. Messages go out under the name "uiDownloadsModules" with the module's uid
 * as "region", which tells the modules apart.
 */
#include "lxipcuidownloadmoduleserver.h"

#include "app/qt/abstracterrorkeyvalue.h"
#include "qtapplogstream.h"
#include "settings/abstractuidownloadmodule.h"

LxIpcUiDownloadModuleServer::LxIpcUiDownloadModuleServer(QString uid, QPointer<AbstractUiDownloadModule> module,
                                                         QObject* parent)
    : QtAbstractLxIpcPart(parent), m_uid(std::move(uid)), m_module(std::move(module))
{
    if (m_module) {
        connect(m_module.data(), &AbstractUiDownloadModule::customInfoChanged, this,
                &LxIpcUiDownloadModuleServer::onCustomInfoChanged);
    }
}

void LxIpcUiDownloadModuleServer::processLx(QVariantHash hash)
{
    // m_module turns null by itself when the module is destroyed; requests are then dropped
    // without an answer.
    if (hash.value(QStringLiteral("reason")).toString() != QLatin1String("getCustomInfo") || !m_module)
        return;
    const QString id = hash.value(QStringLiteral("id")).toString();
    // An id already in the set passes even when the set is full: with 256 ids watched, a repeated
    // request for one of them is served, while a 257th id is refused.
    if (!m_watchedIds.contains(id) && m_watchedIds.size() >= MaxWatchedIds) {
        sendTooManyIds(id);
        return;
    }
    // The id must go in before the module is asked: onCustomInfoChanged ignores ids outside the
    // set, so a value reported during the getCustomInfo call would be lost.
    m_watchedIds.insert(id);
    if (m_module->hasCustomInfoValue(id))
        sendCustomInfo(id);
    else
        m_module->getCustomInfo(id); // the module reports the value once it has it
}

void LxIpcUiDownloadModuleServer::onConnectChanged(bool connected)
{
    QtAbstractLxIpcPart::onConnectChanged(connected);
    if (!connected)
        return;
    // The set is kept across a disconnect, so a peer that returns gets its values without asking
    // again.
    for (const QString& id : std::as_const(m_watchedIds))
        sendCustomInfo(id);
}

void LxIpcUiDownloadModuleServer::onCustomInfoChanged(QString id)
{
    if (m_watchedIds.contains(id))
        sendCustomInfo(id);
}

void LxIpcUiDownloadModuleServer::sendCustomInfo(const QString& id)
{
    // A module destroyed since has nothing to say.
    if (!m_module)
        return;
    emit sendLx({{QStringLiteral("name"), QStringLiteral("uiDownloadsModules")},
                 {QStringLiteral("region"), m_uid},
                 {QStringLiteral("reason"), QStringLiteral("customInfo")},
                 {QStringLiteral("id"), id},
                 {QStringLiteral("value"), m_module->getCustomInfo(id)}});
}

void LxIpcUiDownloadModuleServer::sendTooManyIds(const QString& id)
{
    OMX_LOG_DEFAULT << "[LxIpcUiDownloadModuleServer]: " << m_uid << ": the peer watches " << MaxWatchedIds
                    << " custom-info ids already; one more is refused";
    // An empty value is cached by the peer, so it does not ask again.
    emit sendLx({{QStringLiteral("name"), QStringLiteral("uiDownloadsModules")},
                 {QStringLiteral("region"), m_uid},
                 {QStringLiteral("reason"), QStringLiteral("customInfo")},
                 {QStringLiteral("id"), id},
                 {QStringLiteral("value"), QVariant()},
                 {QStringLiteral("error"),
                  toVariantHash(AbstractError(1, "GenericError", "lxipcuidownloadmoduleserver,1",
                                              "too many custom-info ids watched"))}});
}
