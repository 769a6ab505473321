/*
 * Presents several dependency managers as one. findMgr() asks the added managers in turn and
 * returns the first that knows the component; the other queries are forwarded to that one, or
 * answered with false or an empty value when there is none. Install signals of the added managers
 * are passed on as this object's own.
 */
#include "qt/misc/complexdependencymanager.h"

#include "qt/misc/abstractdependencyinstallmanager.h"

ComplexDependencyManager::ComplexDependencyManager(QObject* parent)
    : AbstractDependencyManager(parent)
{
}

void ComplexDependencyManager::addDependencyManager(const QSharedPointer<AbstractDependencyManager>& manager)
{
    if (!manager)
        return;
    // Signal to signal, so a listener needs to connect to this object alone. Adding the same
    // manager twice would pass its signals on twice.
    connect(manager.data(), &AbstractDependencyManager::dependencyInstalled, this,
            &AbstractDependencyManager::dependencyInstalled);
    m_managers.append(manager);
}

QSharedPointer<AbstractDependencyManager> ComplexDependencyManager::findMgr(const DependencyInfo& dependency) const
{
    // Nothing is cached, so a manager's changed answer counts from the next call on.
    for (const auto& m : m_managers) {
        if (m->isKnownDependency(dependency))
            return m;
    }
    return {};
}

bool ComplexDependencyManager::isKnownDependency(const DependencyInfo& dependency) const
{
    return !findMgr(dependency).isNull();
}

bool ComplexDependencyManager::checkDependency(const DependencyInfo& dependency) const
{
    const auto m = findMgr(dependency);
    // A component that no manager knows gives false, the same as a failed check.
    return m && m->checkDependency(dependency);
}

QSharedPointer<AbstractDependencyInstallManager> ComplexDependencyManager::installer(const DependencyInfo& dependency) const
{
    const auto m = findMgr(dependency);
    return m ? m->installer(dependency) : QSharedPointer<AbstractDependencyInstallManager>();
}

QUrl ComplexDependencyManager::dependencyIconUrl(const DependencyInfo& dependency) const
{
    const auto m = findMgr(dependency);
    return m ? m->dependencyIconUrl(dependency) : QUrl();
}

QString ComplexDependencyManager::dependencyDescription(const DependencyInfo& dependency) const
{
    const auto m = findMgr(dependency);
    return m ? m->dependencyDescription(dependency) : QString();
}

QUrl ComplexDependencyManager::dependencyWebPageUrl(const DependencyInfo& dependency) const
{
    const auto m = findMgr(dependency);
    return m ? m->dependencyWebPageUrl(dependency) : QUrl();
}

QString ComplexDependencyManager::dependencyInstallHint(const DependencyInfo& dependency) const
{
    const auto m = findMgr(dependency);
    return m ? m->dependencyInstallHint(dependency) : QString();
}
