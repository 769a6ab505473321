#pragma once

#include <QSharedPointer>

#include "app/qt/qtabstractmodule.h"

class AbstractDownloadsFilesRemover;
class AbstractDownloadsTracker;
class AppDenyShutdownIfHasOpsWithNoResumeSupportSwitch;
class AppQuitConfirmationUiManager;
class LinuxAppShutdownInhibitor;

// The module "UiCore": the shutdown guard over the user interface's
// downloads, the quit confirmation that asks with its texts, and the logind
// inhibitor held while the guard is on.
class AppUiCoreModule : public QtAbstractModule
{
    Q_OBJECT

public:
    AppUiCoreModule(QWeakPointer<AbstractDownloadsTracker> tracker,
                    QWeakPointer<AbstractDownloadsFilesRemover> filesRemover, QObject* parent = nullptr);
    ~AppUiCoreModule() override;

    QSharedPointer<AppDenyShutdownIfHasOpsWithNoResumeSupportSwitch> shutdownGuard() const { return m_guard; }
    QSharedPointer<AppQuitConfirmationUiManager> quitConfirmation() const { return m_quitConfirmation; }

public slots:
    void initialize(bool init) override;

private:
    QWeakPointer<AbstractDownloadsTracker> m_tracker;
    QWeakPointer<AbstractDownloadsFilesRemover> m_filesRemover;
    QSharedPointer<AppDenyShutdownIfHasOpsWithNoResumeSupportSwitch> m_guard;
    QSharedPointer<AppQuitConfirmationUiManager> m_quitConfirmation;
    QSharedPointer<LinuxAppShutdownInhibitor> m_inhibitor;
};
