/*
 * Hands a module's custom info to the user interface through a weak reference, so an unloaded
 * module gives empty values and is not kept alive. getCustomInfo() records the ids it was asked
 * for. After a swap, setModule() announces those ids as changed, which makes readers fetch them
 * from the new module.
 */
#include "settings/localuidownloadmodule.h"

#include "inet/qt/download/abstractdownloadmodule.h"

LocalUiDownloadModule::LocalUiDownloadModule(QWeakPointer<AbstractDownloadModule> module, QObject* parent)
    : AbstractUiDownloadModule(parent)
{
    setModule(std::move(module));
}

LocalUiDownloadModule::~LocalUiDownloadModule() = default;

bool LocalUiDownloadModule::hasCustomInfoValue(QString) const
{
    return true;
}

QVariant LocalUiDownloadModule::getCustomInfo(QString id)
{
    const auto module = m_module.toStrongRef();
    if (!module)
        return {};
    m_askedIds.insert(id);
    return module->getCustomInfo(id);
}

void LocalUiDownloadModule::setModule(QWeakPointer<AbstractDownloadModule> module)
{
    if (module == m_module)
        return;
    // The old module may still be alive elsewhere; without this its later changes would still be
    // announced here.
    if (const auto old = m_module.toStrongRef())
        disconnect(old.data(), nullptr, this, nullptr);
    m_module = std::move(module);
    const auto current = m_module.toStrongRef();
    if (!current)
        return;
    connect(current.data(), &AbstractDownloadModule::customInfoChanged, this,
            &AbstractUiDownloadModule::customInfoChanged);
    for (const QString& id : std::as_const(m_askedIds))
        emit customInfoChanged(id);
}
