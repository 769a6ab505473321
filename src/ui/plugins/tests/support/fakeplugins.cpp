/*
 * Answers questions about plug-ins, packages and dependencies from tables the test fills, and
 * writes install requests down instead of carrying them out. A test fills the tables with
 * addPlugin(), addPackage() and addComponent(), runs the code under test, then reads calls() or
 * drives an installer through moveTo(). The plug-ins manager takes its mutex in each method here,
 * since its slots may run in another thread than the test; the dependency classes have no lock.
 */
#include "fakeplugins.h"

#include <QThread>

// A uuid added again keeps its place in the order, gets the new manager and goes back to
// Installed. The manager must not be null, as its info is read at once.
void FakePluginsManager::addPlugin(const QSharedPointer<FakePluginManager>& manager)
{
    QMutexLocker lock(&m_mutex);
    const QString uuid = manager->info()->uuid();
    if (!m_order.contains(uuid))
        m_order.append(uuid);
    m_managers.insert(uuid, manager);
    m_installStates.insert(uuid, Installed);
}

void FakePluginsManager::setInstallState(const QString& uuid, int state)
{
    QMutexLocker lock(&m_mutex);
    m_installStates.insert(uuid, state);
    // The state entry itself stays, which reads the same as a missing one because installState()
    // falls back to NotInstalled.
    if (state == NotInstalled) {
        m_order.removeAll(uuid);
        m_managers.remove(uuid);
    }
}

// The order and the install state are left alone, so pluginsUuids() still lists a plug-in for
// which pluginManager() now returns null.
void FakePluginsManager::dropManager(const QString& uuid)
{
    QMutexLocker lock(&m_mutex);
    m_managers.remove(uuid);
}

void FakePluginsManager::addPackage(const QString& path, const FakePluginData& data)
{
    QMutexLocker lock(&m_mutex);
    m_packages.insert(path, data);
}

QStringList FakePluginsManager::calls() const
{
    QMutexLocker lock(&m_mutex);
    return m_calls;
}

bool FakePluginsManager::callsInOwnThread() const
{
    QMutexLocker lock(&m_mutex);
    return m_callsInOwnThread;
}

QStringList FakePluginsManager::pluginsUuids() const
{
    QMutexLocker lock(&m_mutex);
    return m_order;
}

QSharedPointer<AppAbstractPluginManager> FakePluginsManager::pluginManager(const QString& uuid) const
{
    QMutexLocker lock(&m_mutex);
    return m_managers.value(uuid);
}

QSharedPointer<AppAbstractPluginInfo> FakePluginsManager::queryInfo(const QString& distributivePath,
                                                                    AbstractError& error) const
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_packages.constFind(distributivePath);
    if (it == m_packages.cend()) {
        error = genericError(1, "fakeplugins,83");
        return {};
    }
    // The info holds its own copy of the package's data, so a later addPackage() for the same path
    // does not change it.
    return QSharedPointer<FakePluginInfo>::create(*it);
}

int FakePluginsManager::installState(const QString& uuid) const
{
    QMutexLocker lock(&m_mutex);
    return m_installStates.value(uuid, NotInstalled);
}

void FakePluginsManager::installPlugin(QString distributivePath, bool checkDangerousPermissions, bool checkSignature)
{
    QMutexLocker lock(&m_mutex);
    // One call from a foreign thread turns the flag false for good.
    m_callsInOwnThread = m_callsInOwnThread && QThread::currentThread() == thread();
    // For example, "/a.zip" with permissions checked and signature not checked gives "install
    // /a.zip 1 0".
    m_calls.append(QStringLiteral("install %1 %2 %3")
                       .arg(distributivePath)
                       .arg(int(checkDangerousPermissions))
                       .arg(int(checkSignature)));
}

void FakePluginsManager::uninstallPlugin(QString uuid)
{
    QMutexLocker lock(&m_mutex);
    m_callsInOwnThread = m_callsInOwnThread && QThread::currentThread() == thread();
    m_calls.append("uninstall " + uuid);
}

void FakeDependencyInstaller::install()
{
    ++installCalls;
    moveTo(Downloading, Running);
}

void FakeDependencyInstaller::abort()
{
    ++abortCalls;
    // The stage is kept to show where the work broke off: an abort after install() leaves
    // Downloading with Failed.
    moveTo(m_stage, Failed, genericErrorFromSource("fakeplugins,118"));
}

void FakeDependencyInstaller::moveTo(int stage, int state, AbstractError error)
{
    // All three fields are set before the signal, so a slot that reads them back sees the new
    // state.
    m_stage = stage;
    m_state = state;
    m_error = std::move(error);
    emit changed();
}

void FakeDependencyManager::addComponent(const QString& name, bool present, bool withInstaller)
{
    m_present.insert(name, present);
    if (withInstaller)
        m_installers.insert(name, QSharedPointer<FakeDependencyInstaller>::create(name + " runtime"));
}

bool FakeDependencyManager::isKnownDependency(const DependencyInfo& dependency) const
{
    return m_present.contains(dependency.name);
}

bool FakeDependencyManager::checkDependency(const DependencyInfo& dependency) const
{
    // An unknown component counts as missing, and the minimum version is not looked at.
    return m_present.value(dependency.name, false);
}

QSharedPointer<AbstractDependencyInstallManager> FakeDependencyManager::installer(
    const DependencyInfo& dependency) const
{
    return m_installers.value(dependency.name);
}

QUrl FakeDependencyManager::dependencyIconUrl(const DependencyInfo& dependency) const
{
    return QUrl("qrc:/icons/" + dependency.name + ".svg");
}

QString FakeDependencyManager::dependencyDescription(const DependencyInfo& dependency) const
{
    return dependency.name + " runtime";
}

QUrl FakeDependencyManager::dependencyWebPageUrl(const DependencyInfo& dependency) const
{
    return QUrl("https://example.org/" + dependency.name);
}
