#pragma once

#include <QStringList>
#include <QWeakPointer>
#include <atomic>

#include "app/qt/qttoggleswitchobject.h"

class AbstractDownloadsFilesRemover;
class AbstractDownloadsTracker;

// On while work runs that would be lost if the program or the computer
// stopped now; its texts name that work for the quit question. Emits
// switchedOnChanged on every change of what it reads, so that readers
// also see a changed count.
class AppDenyShutdownIfHasOpsWithNoResumeSupportSwitch : public QtToggleSwitchObject
{
    Q_OBJECT

public:
    AppDenyShutdownIfHasOpsWithNoResumeSupportSwitch(QWeakPointer<AbstractDownloadsTracker> tracker,
                                                     QWeakPointer<AbstractDownloadsFilesRemover> filesRemover,
                                                     QObject* parent = nullptr);

    bool isSwitchedOn() const override;
    QStringList operationsDescriptions() const;

public slots:
    void onDownloadsFilesRemoverRunning(bool isRunning);

private:
    QWeakPointer<AbstractDownloadsTracker> m_tracker;
    std::atomic<bool> m_filesRemoverRunning{false};
};
