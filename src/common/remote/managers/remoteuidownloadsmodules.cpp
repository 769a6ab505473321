/*
 * Holds the uids reported by the engine and makes a module object only when module() is first
 * asked for one. processResponse routes a message by its region to an object already made, or
 * hands the list to takeUids. Requests of the module objects leave through this object's own
 * sendRequest.
 */
#include "remoteuidownloadsmodules.h"

#include <QThread>

#include "app/qt/qtqobjectstracker.h"
#include "remoteuidownloadmodule.h"

RemoteUiDownloadsModules::RemoteUiDownloadsModules(QObject* parent) : AbstractUiDownloadsModules(parent) {}

AbstractUiDownloadModule* RemoteUiDownloadsModules::module(QString uid)
{
    // An entry whose object was destroyed reads as null here, and a new object then takes its
    // place.
    if (auto* existing = m_modules.value(uid).data())
        return existing;
    if (!m_modulesUids.contains(uid, Qt::CaseSensitive))
        return nullptr;
    auto* module = trackQObject(new RemoteUiDownloadModule(uid, this));
    connect(module, &RemoteUiDownloadModule::sendRequest, this, &RemoteUiDownloadsModules::sendRequest);
    m_modules.insert(uid, module);
    return module;
}

void RemoteUiDownloadsModules::takeUids(const QStringList& uids)
{
    if (uids == m_modulesUids)
        return;
    m_modulesUids = uids;
    // With objects for a and b and a new list of b and c, a is moved to gone, b keeps its object,
    // and c gets one only when asked for.
    QList<QPointer<RemoteUiDownloadModule>> gone;
    for (auto it = m_modules.begin(); it != m_modules.end();) {
        if (uids.contains(it.key(), Qt::CaseSensitive)) {
            ++it;
        } else {
            gone.append(it.value());
            it = m_modules.erase(it);
        }
    }
    // Listeners run while the dropped objects still exist and can let go of their pointers;
    // deletion follows through the event loop.
    emit modulesUidsChanged();
    for (const auto& module : gone) {
        if (module)
            module->deleteLater();
    }
}

void RemoteUiDownloadsModules::processResponse(const QVariantHash& hash)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "processResponse", Qt::QueuedConnection, Q_ARG(QVariantHash, hash));
        return;
    }
    const QString region = hash.value(QStringLiteral("region")).toString();
    if (!region.isEmpty()) {
        if (auto* module = m_modules.value(region).data())
            module->processResponse(hash);
        return;
    }
    if (hash.value(QStringLiteral("reason")).toString() != QLatin1String("uids"))
        return;
    takeUids(hash.value(QStringLiteral("uids")).toStringList());
    // exchange returns the old value, so only the first list after the start or a disconnect
    // emits.
    if (!m_ready.exchange(true))
        emit readyStateChanged(true);
}

void RemoteUiDownloadsModules::onConnectChanged(bool connected)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "onConnectChanged", Qt::QueuedConnection, Q_ARG(bool, connected));
        return;
    }
    for (const auto& module : std::as_const(m_modules)) {
        if (module)
            module->onConnectChanged(connected);
    }
    if (!connected && m_ready.exchange(false))
        emit readyStateChanged(false);
}
