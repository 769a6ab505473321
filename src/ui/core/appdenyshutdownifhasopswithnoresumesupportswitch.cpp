/*
 * Answers whether work is running that a shutdown would lose, by building the list of its
 * descriptions on each call: the switch is on exactly when that list is not empty. Nothing is
 * cached except the file remover's running flag, which arrives by signal. The tracker is held
 * weakly, so the switch does not prolong its life.
 */
#include "core/appdenyshutdownifhasopswithnoresumesupportswitch.h"

#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "inet/qt/download/services/abstractdownloadsfilesremover.h"

AppDenyShutdownIfHasOpsWithNoResumeSupportSwitch::AppDenyShutdownIfHasOpsWithNoResumeSupportSwitch(
    QWeakPointer<AbstractDownloadsTracker> tracker, QWeakPointer<AbstractDownloadsFilesRemover> filesRemover,
    QObject* parent)
    : QtToggleSwitchObject(parent)
    , m_tracker(std::move(tracker))
{
    if (const auto t = m_tracker.toStrongRef()) {
        for (auto signal : {&AbstractDownloadsTracker::lockedIdsChanged, &AbstractDownloadsTracker::noResumeSupportIdsChanged,
                            &AbstractDownloadsTracker::downloadingIdsChanged, &AbstractDownloadsTracker::nonFinishedIdsChanged,
                            &AbstractDownloadsTracker::mergingFilesIdsChanged})
            connect(t.data(), signal, this, &QtToggleSwitchObject::switchedOnChanged);
    }
    if (const auto remover = filesRemover.toStrongRef()) {
        // Connected before the signal below on purpose: Qt calls direct connections in the order
        // they were made, so the flag is already updated when readers of switchedOnChanged ask for
        // the state.
        connect(remover.data(), &AbstractDownloadsFilesRemover::running, this,
                &AppDenyShutdownIfHasOpsWithNoResumeSupportSwitch::onDownloadsFilesRemoverRunning);
        connect(remover.data(), &AbstractDownloadsFilesRemover::running, this, &QtToggleSwitchObject::switchedOnChanged);
    }
}

bool AppDenyShutdownIfHasOpsWithNoResumeSupportSwitch::isSwitchedOn() const
{
    return !operationsDescriptions().isEmpty();
}

QStringList AppDenyShutdownIfHasOpsWithNoResumeSupportSwitch::operationsDescriptions() const
{
    const auto tracker = m_tracker.toStrongRef();
    // Once the tracker is gone the list is empty, and the switch reads as off.
    if (!tracker)
        return {};
    QStringList texts;
    if (const auto n = tracker->downloadingIdsWithNoResumeSupport().size())
        texts << tr("Downloads with no resume support (%1).").arg(n);

    // Tasks that start again by themselves (virus checks, hashes) are not listed.
    static const std::pair<const char*, const char*> listedTasks[] = {
        {"moveFiles", QT_TR_NOOP("Moving files (%1).")},
        {"convertFilesToMp3", QT_TR_NOOP("Converting files to mp3 (%1).")},
        {"convertFilesToMp4", QT_TR_NOOP("Converting files to mp4 (%1).")},
        {"renameFiles", QT_TR_NOOP("Renaming files (%1).")},
    };
    const QHash<QString, QSet<qint64>> byTask = tracker->runningTasksIds();
    for (const auto& [task, text] : listedTasks) {
        // A task that is not running has no entry and counts as 0. With three ids under
        // "moveFiles" and two under an unlisted task, the only line added is "Moving files (3)."
        if (const auto n = byTask.value(QLatin1String(task)).size())
            texts << tr(text).arg(n);
    }

    if (const auto n = tracker->mergingFilesIds().size())
        texts << tr("Merging media streams (%1).").arg(n);
    if (m_filesRemoverRunning.load())
        texts << tr("Deleting files.");
    return texts;
}

void AppDenyShutdownIfHasOpsWithNoResumeSupportSwitch::onDownloadsFilesRemoverRunning(bool isRunning)
{
    m_filesRemoverRunning.exchange(isRunning);
}
