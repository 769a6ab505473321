/*
 * Works out what stands between a plug-in and its use: permissions that let it run arbitrary code,
 * and dependencies that are not met. missingDependencies alone decides what is missing; the
 * yes-or-no check, the lists for display and the installer check build on it and so agree.
 */
#include "apppluginrequirements.h"

#include "appabstractplugininfo.h"
#include "qt/misc/abstractdependencyinstallmanager.h"
#include "qt/misc/abstractdependencymanager.h"

#include <QCoreApplication>
#include <QUrl>

QStringList dangerousPermissions(const QSet<QString>& permissions)
{
    QStringList result;
    // The result follows this list's order and not the set's, which is not fixed: a set with
    // launchDeno and launchPython gives launchPython first. Other permissions are left out.
    for (const QString& name : {QStringLiteral("launchPython"), QStringLiteral("launchDeno")}) {
        if (permissions.contains(name))
            result.append(name);
    }
    return result;
}

void dangerousPermissionsTexts(const QStringList& permissions, QStringList& names, QStringList& descriptions)
{
    names.reserve(permissions.size());
    descriptions.reserve(permissions.size());
    for (const QString& permission : permissions) {
        QString name;
        QString description;
        if (permission == QLatin1String("launchPython")) {
            name = QCoreApplication::translate("QObject", "Launch Python code");
            description = QCoreApplication::translate("QObject", "Allows to execute arbitrary code.");
        } else if (permission == QLatin1String("launchDeno")) {
            name = QCoreApplication::translate("QObject", "Launch Deno (JavaScript runtime)");
            description = QCoreApplication::translate("QObject", "Allows to execute arbitrary code.");
        }
        // An unknown permission adds two empty strings, so that both lists stay in step with the
        // input. The lists are appended to, not cleared.
        names.append(name);
        descriptions.append(description);
    }
}

QList<DependencyInfo> missingDependencies(const AppAbstractPluginInfo& info,
                                          const AbstractDependencyManager& dependencyManager, bool firstOnly)
{
    QList<DependencyInfo> missing;
    for (const DependencyInfo& dependency : info.dependencies()) {
        // A dependency the manager does not know counts as missing, and checkDependency is not
        // asked about it.
        if (dependencyManager.isKnownDependency(dependency) && dependencyManager.checkDependency(dependency))
            continue;
        missing.append(dependency);
        if (firstOnly)
            break;
    }
    return missing;
}

bool hasAllDependencies(const AppAbstractPluginInfo& info, const AbstractDependencyManager& dependencyManager)
{
    // One missing dependency settles the answer, so the search stops at the first.
    return missingDependencies(info, dependencyManager, true).isEmpty();
}

PluginMissingComponents missingComponentsInfo(const AppAbstractPluginInfo& info,
                                              const AbstractDependencyManager& dependencyManager, bool firstOnly)
{
    PluginMissingComponents result;
    for (const DependencyInfo& dependency : missingDependencies(info, dependencyManager, firstOnly)) {
        // Name "Python" with minimum "3.10" gives "Python 3.10 or higher" before translation;
        // without a minimum the name stands alone.
        result.components.append(dependency.minVersion.isEmpty()
                                     ? dependency.name
                                     : QCoreApplication::translate("QObject", "%1 %2 or higher")
                                           .arg(dependency.name, dependency.minVersion));
        // A component the program cannot install gets what to install and how.
        const QString hint = dependencyManager.dependencyInstallHint(dependency);
        const QString description = dependencyManager.dependencyDescription(dependency);
        result.componentsDescriptions.append(hint.isEmpty() ? description
                                                            : QCoreApplication::translate("QObject", "%1; %2")
                                                                  .arg(description, hint));
        // Each pass adds one entry to all four lists, an empty one included, so the same index
        // means the same component in each.
        result.componentsIconUrls.append(dependencyManager.dependencyIconUrl(dependency));
        result.componentsWebPageUrls.append(
            QString::fromUtf8(dependencyManager.dependencyWebPageUrl(dependency).toEncoded()));
    }
    return result;
}

// Looks at the whole list, since one component without an installer makes it false; with nothing
// missing it is true.
bool hasInstallerForAllMissing(const AppAbstractPluginInfo& info, const AbstractDependencyManager& dependencyManager)
{
    for (const DependencyInfo& dependency : missingDependencies(info, dependencyManager, false)) {
        if (!dependencyManager.installer(dependency))
            return false;
    }
    return true;
}
