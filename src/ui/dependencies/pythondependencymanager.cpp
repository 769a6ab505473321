/*
 * Answers for the dependency named python: whether it is known, whether the installed one is new
 * enough and what to show the user. isKnownDependency() gates the other answers, which are false
 * or empty for a foreign name. As installer() has nothing to offer, dependencyInstallHint() tells
 * the user how to get Python.
 */
#include "pythondependencymanager.h"

#include "qt/misc/abstractdependencyinstallmanager.h"
#include "qt/misc/qtpythonmanager.h"
#include "runtimeversions.h"

PythonDependencyManager::PythonDependencyManager(QSharedPointer<QtPythonManager> pythonManager, QObject* parent)
    : AbstractDependencyManager(parent), m_pythonManager(std::move(pythonManager))
{
}

bool PythonDependencyManager::isKnownDependency(const DependencyInfo& dependency) const
{
    // The whole name must match apart from letter case: "Python" is known, "python3" is not.
    return dependency.name.compare(QLatin1String("python"), Qt::CaseInsensitive) == 0;
}

bool PythonDependencyManager::checkDependency(const DependencyInfo& dependency) const
{
    if (!isKnownDependency(dependency) || !m_pythonManager || !m_pythonManager->isPythonInstalled(false))
        return false;
    // Without a minimum any installed version will do; with one, an equal version is enough.
    return dependency.minVersion.isEmpty() ||
           compareRuntimeVersions(m_pythonManager->pythonVersion(), dependency.minVersion) >= 0;
}

QSharedPointer<AbstractDependencyInstallManager> PythonDependencyManager::installer(const DependencyInfo&) const
{
    // Null for known names too, so callers must check the pointer.
    return {};
}

QUrl PythonDependencyManager::dependencyIconUrl(const DependencyInfo& dependency) const
{
    return isKnownDependency(dependency) ? QUrl(QStringLiteral("qrc:/dependencies/python.svg")) : QUrl();
}

QString PythonDependencyManager::dependencyDescription(const DependencyInfo& dependency) const
{
    return isKnownDependency(dependency) ? tr("a programming language") : QString();
}

QUrl PythonDependencyManager::dependencyWebPageUrl(const DependencyInfo& dependency) const
{
    return isKnownDependency(dependency) ? QUrl(QStringLiteral("https://www.python.org/")) : QUrl();
}

QString PythonDependencyManager::dependencyInstallHint(const DependencyInfo& dependency) const
{
    if (!isKnownDependency(dependency))
        return {};
    // Python is the system's: its package manager installs it, never this program.
    const QString version = dependency.minVersion.isEmpty() ? QStringLiteral("3") : dependency.minVersion;
    // A minimum of 3.12 gives "Python 3.12 or newer"; without one the text asks for 3.
    return tr("install Python %1 or newer with your system's package manager (on Debian or Ubuntu: "
              "sudo apt install python3), then restart Veltrane")
        .arg(version);
}
