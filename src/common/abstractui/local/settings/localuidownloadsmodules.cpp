/*
 * Gives the user interface one lasting object per module uid and keeps the uid list in step with
 * the engine. module() creates an object on first request and caches it. After a pack is loaded or
 * unloaded, onCoreModulesUidsChanged() rebinds the cached objects whose module still exists and
 * retires the rest. The engine is held weakly, so once it is gone the last known list remains and
 * no new objects are made.
 */
#include "settings/localuidownloadsmodules.h"

#include "app/qt/qtqobjectstracker.h"
#include "inet/qt/download/abstractdownloadmodule.h"
#include "inet/qt/download/abstractdownloadsmoduleskeeper.h"
#include "settings/localuidownloadmodule.h"
#include "qt/db/downloads/abstractdownloadsmodules.h"

#include <QPointer>

LocalUiDownloadsModules::LocalUiDownloadsModules(QWeakPointer<AbstractDownloadsModules> engine, QObject* parent)
    : AbstractUiDownloadsModules(parent), m_engine(std::move(engine))
{
    const auto modules = m_engine.toStrongRef();
    if (!modules || !modules->keeper())
        return;
    connect(modules.data(), &AbstractDownloadsModules::loadModulesPackFinished, this,
            &LocalUiDownloadsModules::onCoreModulesUidsChanged);
    connect(modules.data(), &AbstractDownloadsModules::unloadModulesPackFinished, this,
            &LocalUiDownloadsModules::onCoreModulesUidsChanged);
    // The signals only tell of later packs, so modules already loaded have to be read here.
    m_uids = modules->keeper()->modulesUids();
}

LocalUiDownloadsModules::~LocalUiDownloadsModules() = default;

QStringList LocalUiDownloadsModules::modulesUids() const
{
    return m_uids;
}

AbstractUiDownloadModule* LocalUiDownloadsModules::module(QString uid)
{
    // The cache is consulted before the engine, so repeated calls return the same pointer.
    if (auto* cached = m_modules.value(uid))
        return cached;
    const auto modules = m_engine.toStrongRef();
    if (!modules || !modules->keeper())
        return nullptr;
    const auto engineModule = modules->keeper()->module(uid);
    if (!engineModule)
        return nullptr;
    // This object is the parent and so the owner; callers must not delete the result.
    auto* object = trackQObject(new LocalUiDownloadModule(engineModule.toWeakRef(), this));
    m_modules.insert(uid, object);
    return object;
}

void LocalUiDownloadsModules::onCoreModulesUidsChanged()
{
    const auto modules = m_engine.toStrongRef();
    if (!modules || !modules->keeper())
        return;
    const auto& keeper = modules->keeper();
    m_uids = keeper->modulesUids();
    QList<QPointer<LocalUiDownloadModule>> gone;
    for (auto it = m_modules.begin(); it != m_modules.end();) {
        if (const auto engineModule = keeper->module(it.key())) {
            // If the module is still the same one, setModule() returns at once and announces
            // nothing.
            it.value()->setModule(engineModule.toWeakRef());
            ++it;
        } else {
            gone.append(it.value());
            // erase() already returns the next position, so only the other branch advances the
            // iterator.
            it = m_modules.erase(it);
        }
    }
    emit modulesUidsChanged();
    for (const auto& object : gone) {
        // Retired objects are deleted only after modulesUidsChanged, which lets receivers let go
        // of them first. A slot may itself have destroyed one, and the QPointer is then null.
        if (object)
            object->deleteLater();
    }
}
