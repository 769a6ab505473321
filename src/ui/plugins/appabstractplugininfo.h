/*
 * A read-only description that each kind of plug-in implements: the requirement checks walk its
 * dependencies(), and the uuid-to-version table takes its version(). The virtual destructor allows
 * deletion through this base.
 */
#pragma once

#include "qt/misc/dependencyinfo.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

// What the program knows of one plug-in, whatever its kind.
class AppAbstractPluginInfo
{
public:
    virtual ~AppAbstractPluginInfo();

    virtual QString uuid() const = 0;
    virtual QString name() const = 0;
    virtual QString version() const = 0;
    virtual QString description() const = 0;
    virtual QUrl iconUrl() const = 0;
    virtual QList<DependencyInfo> dependencies() const = 0;
    virtual QSet<QString> permissions() const = 0;
    virtual QUrl updateUrl() const = 0;
    virtual int minApiVersion() const = 0;
    virtual int minFeaturesLevel() const = 0;
};
