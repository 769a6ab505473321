/*
 * Forwards calls from QML to the associations manager of the integration module and relays its
 * change signal. The manager is looked up again on each call, and a null module or manager is
 * accepted: actions then do nothing and questions answer false.
 */
#include "cppqmlappassociations.h"

#include "appassociationsmanager.h"
#include "appintegrationmodule.h"

CppQmlAppAssociations::CppQmlAppAssociations(QSharedPointer<AppIntegrationModule> module, QObject* parent)
    : QObject(parent), m_module(std::move(module))
{
    // Connected once, so only a manager that exists at construction has its changes relayed.
    if (const auto manager = m_module ? m_module->associationsManager() : nullptr)
        connect(manager.data(), &AppAssociationsManager::changed, this, &CppQmlAppAssociations::changed);
}

void CppQmlAppAssociations::enableAssociation(const QString& associationId, bool enable)
{
    if (const auto manager = m_module ? m_module->associationsManager() : nullptr)
        manager->enableAssociation(associationId, enable);
}

void CppQmlAppAssociations::refresh()
{
    if (const auto manager = m_module ? m_module->associationsManager() : nullptr)
        manager->refresh();
}

bool CppQmlAppAssociations::isAssociationSupported(const QString& associationId) const
{
    const auto manager = m_module ? m_module->associationsManager() : nullptr;
    // Supported means that the manager has an entry for the id; whether it is switched on is a
    // separate question.
    return manager && manager->hasAssociation(associationId);
}

bool CppQmlAppAssociations::isAssociationEnabled(const QString& associationId) const
{
    const auto manager = m_module ? m_module->associationsManager() : nullptr;
    return manager && manager->isAssociationEnabled(associationId);
}

// Depends on the id alone, so it answers without a module too. The texts are looked up in the
// "QObject" translation context.
QString CppQmlAppAssociations::associationDisplayText(const QString& associationId) const
{
    if (associationId == QLatin1String("APPBTMGNTASSOC"))
        return QObject::tr("Associate with magnet links");
    if (associationId == QLatin1String("APPBTTRNTASSOC"))
        return QObject::tr("Associate with torrent files");
    return {};
}
