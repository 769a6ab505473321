/*
 * Tells the automatic shutdown whether launched programs are still running, by asking the launcher
 * each time instead of keeping a state of its own. It holds the launcher weakly, so it does not
 * prolong its life.
 */
#include "qtprocesslaunchmanagerappautoshutdownpreventobject.h"

#include "qt/process/qtprocesslaunchmanager.h"

QtProcessLaunchManagerAppAutoShutdownPreventObject::QtProcessLaunchManagerAppAutoShutdownPreventObject(
    QWeakPointer<QtProcessLaunchManager> launcher, QObject* parent)
    : QtAppAutoShutdownPreventObject(parent)
    , m_launcher(std::move(launcher))
{
    if (const auto l = m_launcher.toStrongRef())
        connect(l.data(), &QtProcessLaunchManager::running, this,
                &QtProcessLaunchManagerAppAutoShutdownPreventObject::onRunning);
}

bool QtProcessLaunchManagerAppAutoShutdownPreventObject::preventsAutoShutdown() const
{
    const auto launcher = m_launcher.toStrongRef();
    // A launcher that has been destroyed no longer prevents anything.
    return launcher && launcher->isRunning();
}

// The value is ignored: the signal only says that the answer may have changed, and listeners ask
// preventsAutoShutdown for it.
void QtProcessLaunchManagerAppAutoShutdownPreventObject::onRunning(bool)
{
    emit stateChanged();
}
