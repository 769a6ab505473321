#pragma once

#include <QSharedPointer>

#include "app/qt/qtabstractmodule.h"

class AbstractDownloadsFilesRemover;
class AbstractDownloadsTracker;
class AppDenyShutdownIfHasOpsWithNoResumeSupportSwitch;
class AppQuitConfirmationAtOsShutdownManager;
class AppQuitConfirmationUiManager;
class LinuxAppShutdownInhibitor;

// The module "UiCore": the shutdown guard over the user interface's
// downloads, the quit confirmation that asks with its texts, and the logind
// inhibitor held while the guard is on, and the question when the desktop
// session ends.
class AppUiCoreModule : public QtAbstractModule
{
    Q_OBJECT

public:
    AppUiCoreModule(QWeakPointer<AbstractDownloadsTracker> tracker,
                    QWeakPointer<AbstractDownloadsFilesRemover> filesRemover, QObject* parent = nullptr);
    ~AppUiCoreModule() override;

    QSharedPointer<AppDenyShutdownIfHasOpsWithNoResumeSupportSwitch> shutdownGuard() const { return m_guard; }
    QSharedPointer<AppQuitConfirmationUiManager> quitConfirmation() const { return m_quitConfirmation; }
    QSharedPointer<AppQuitConfirmationAtOsShutdownManager> sessionEndConfirmation() const { return m_sessionEnd; }

public slots:
    void initialize(bool init) override;

private:
    QWeakPointer<AbstractDownloadsTracker> m_tracker;
    QWeakPointer<AbstractDownloadsFilesRemover> m_filesRemover;
    QSharedPointer<AppDenyShutdownIfHasOpsWithNoResumeSupportSwitch> m_guard;
    QSharedPointer<AppQuitConfirmationUiManager> m_quitConfirmation;
    QSharedPointer<AppQuitConfirmationAtOsShutdownManager> m_sessionEnd;
    QSharedPointer<LinuxAppShutdownInhibitor> m_inhibitor;
};
