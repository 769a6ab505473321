/*
 * Announces the module uids to a peer and routes each incoming message by its "region", which is a
 * module uid, to the sub-part for that module. A sub-part is created on the first message that
 * names its module, kept in m_moduleParts, and dropped once the uid leaves the list. What the
 * sub-parts send goes out through this object's own signal.
 */
#include "lxipcuidownloadsmodulesserver.h"

#include "app/qt/qtqobjectstracker.h"
#include "lxipcuidownloadmoduleserver.h"
#include "settings/abstractuidownloadmodule.h"
#include "settings/abstractuidownloadsmodules.h"

LxIpcUiDownloadsModulesServer::LxIpcUiDownloadsModulesServer(QSharedPointer<AbstractUiDownloadsModules> modules,
                                                             QObject* parent)
    : QtAbstractLxIpcPart(parent), m_modules(std::move(modules))
{
    connect(m_modules.data(), &AbstractUiDownloadsModules::modulesUidsChanged, this,
            &LxIpcUiDownloadsModulesServer::onModulesUidsChanged);
}

LxIpcUiDownloadsModulesServer::~LxIpcUiDownloadsModulesServer() = default;

void LxIpcUiDownloadsModulesServer::sendUids()
{
    emit sendLx({{QStringLiteral("name"), name()},
                 {QStringLiteral("reason"), QStringLiteral("uids")},
                 {QStringLiteral("uids"), m_modules->modulesUids()}});
}

void LxIpcUiDownloadsModulesServer::onConnectChanged(bool connected)
{
    QtAbstractLxIpcPart::onConnectChanged(connected);
    // The uids go out first, so the peer has the list of modules before the sub-parts send their
    // values again.
    if (connected)
        sendUids();
    for (const auto& part : std::as_const(m_moduleParts))
        part->onConnectChanged(connected);
}

void LxIpcUiDownloadsModulesServer::onModulesUidsChanged()
{
    const QStringList uids = m_modules->modulesUids();
    // erase returns the next position, so the loop steps forward only past an entry it keeps. With
    // parts for A and B and the uids now B and C, A is dropped, B stays with its watched ids, and
    // C has no part until a message names it.
    for (auto it = m_moduleParts.begin(); it != m_moduleParts.end();) {
        if (uids.contains(it.key()))
            ++it;
        else
            it = m_moduleParts.erase(it);
    }
    sendUids();
}

void LxIpcUiDownloadsModulesServer::processLx(QVariantHash hash)
{
    const QString region = hash.value(QStringLiteral("region")).toString();
    if (region.isEmpty())
        return;
    if (auto* part = modulePart(region))
        part->processLx(hash);
}

LxIpcUiDownloadModuleServer* LxIpcUiDownloadsModulesServer::modulePart(const QString& uid)
{
    const auto it = m_moduleParts.constFind(uid);
    if (it != m_moduleParts.constEnd())
        return it->data();
    AbstractUiDownloadModule* module = m_modules->module(uid);
    // A failed lookup is not stored, so a module that appears later under this uid is still found.
    if (!module)
        return nullptr;
    // The part gets no QObject parent, as the shared pointer owns it. deleteLater puts the
    // deletion off until control is back in the event loop, so a part dropped while its own code
    // is running is not destroyed under it.
    QSharedPointer<LxIpcUiDownloadModuleServer> part(
        trackQObject(new LxIpcUiDownloadModuleServer(uid, QPointer<AbstractUiDownloadModule>(module))),
        &QObject::deleteLater);
    connect(part.data(), &QtAbstractLxIpcPart::sendLx, this, &QtAbstractLxIpcPart::sendLx);
    m_moduleParts.insert(uid, part);
    return part.data();
}
