#pragma once

#include "qt/misc/dependencyinfo.h"

#include <QList>
#include <QSet>
#include <QStringList>

class AbstractDependencyManager;
class AppAbstractPluginInfo;

// The user texts of a plug-in's missing runtime components; parallel lists.
struct PluginMissingComponents
{
    QStringList components;
    QStringList componentsDescriptions;
    QStringList componentsWebPageUrls;
    QList<QUrl> componentsIconUrls;
};

// "launchPython" then "launchDeno", those of the two the set holds.
QStringList dangerousPermissions(const QSet<QString>& permissions);
// Names and descriptions parallel to permissions; empty texts for the harmless ones.
void dangerousPermissionsTexts(const QStringList& permissions, QStringList& names, QStringList& descriptions);

// Entries the manager does not know or finds unsatisfied, in manifest order.
QList<DependencyInfo> missingDependencies(const AppAbstractPluginInfo& info,
                                          const AbstractDependencyManager& dependencyManager, bool firstOnly);
bool hasAllDependencies(const AppAbstractPluginInfo& info, const AbstractDependencyManager& dependencyManager);
PluginMissingComponents missingComponentsInfo(const AppAbstractPluginInfo& info,
                                              const AbstractDependencyManager& dependencyManager, bool firstOnly);
bool hasInstallerForAllMissing(const AppAbstractPluginInfo& info, const AbstractDependencyManager& dependencyManager);
