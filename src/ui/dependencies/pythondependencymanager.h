#pragma once

#include "qt/misc/abstractdependencymanager.h"

#include <QSharedPointer>

class QtPythonManager;

// The Python runtime of script plug-ins. Debian's python3 is a system
// package, so this program installs none: there is never an installer.
class PythonDependencyManager : public AbstractDependencyManager
{
    Q_OBJECT
public:
    explicit PythonDependencyManager(QSharedPointer<QtPythonManager> pythonManager, QObject* parent = nullptr);

    bool isKnownDependency(const DependencyInfo& dependency) const override;
    bool checkDependency(const DependencyInfo& dependency) const override;
    QSharedPointer<AbstractDependencyInstallManager> installer(const DependencyInfo& dependency) const override;
    QUrl dependencyIconUrl(const DependencyInfo& dependency) const override;
    QString dependencyDescription(const DependencyInfo& dependency) const override;
    QUrl dependencyWebPageUrl(const DependencyInfo& dependency) const override;
    QString dependencyInstallHint(const DependencyInfo& dependency) const override;

private:
    QSharedPointer<QtPythonManager> m_pythonManager;
};
