/*
 * Declares a mover that completes its work in one blocking call, so it has no progress to keep.
 */
#pragma once

#include "qtabstractfilemover.h"

#include <atomic>

// Moves within one storage by renaming; nothing to abort.
class QtFileMoverByRename : public QtAbstractFileMover
{
    Q_OBJECT
public:
    explicit QtFileMoverByRename(QObject* parent = nullptr);

    bool isRunning() const override { return m_busy.load(); }
    using QtAbstractFileMover::moveFile;
    // resumePos has no effect, as a rename leaves no partial file to continue.
    void moveFile(QString currentName, QString newDesiredName, qint64 resumePos, bool renameIfExists) override;
    void abort() override {}

private:
    std::atomic<bool> m_busy{false};
};
