#pragma once

#include "qt/misc/dependencyinfo.h"

#include <QObject>
#include <QSharedPointer>
#include <QUrl>

class AbstractDependencyInstallManager;

// Answers for one or more outside components that script plug-ins require.
class AbstractDependencyManager : public QObject
{
    Q_OBJECT
public:
    explicit AbstractDependencyManager(QObject* parent = nullptr) : QObject(parent) {}

public slots:
    virtual bool isKnownDependency(const DependencyInfo& dependency) const = 0;
    // Present, and at least the minimum version when the record names one.
    virtual bool checkDependency(const DependencyInfo& dependency) const = 0;
    virtual QSharedPointer<AbstractDependencyInstallManager> installer(const DependencyInfo& dependency) const = 0;
    virtual QUrl dependencyIconUrl(const DependencyInfo& dependency) const = 0;
    virtual QString dependencyDescription(const DependencyInfo& dependency) const = 0;
    virtual QUrl dependencyWebPageUrl(const DependencyInfo& dependency) const = 0;

public:
    // What the user installs, and how, for a component the program cannot
    // install itself; empty when the program can, or the component is not known.
    virtual QString dependencyInstallHint(const DependencyInfo&) const { return {}; }

signals:
    void dependencyInstalled();
};
