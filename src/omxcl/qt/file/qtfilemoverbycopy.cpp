/*
 * Moves a file by copying it and then, if asked, deleting the source. The copying is left to
 * m_copier, whose progress and creation signals are passed straight on, while its finished signal
 * goes through onCopyFinished, which sets the time, flushes and removes the source before
 * reporting. A non-empty m_currentName marks a move in progress; a second request meanwhile is
 * dropped without a signal.
 */
#include "qtfilemoverbycopy.h"

#include "app/qt/qtqobjectstracker.h"
#include "fs/qt/qtfileflushes.h"
#include "fs/qt/utils.h"
#include "qtfilecopier.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QThread>

QtFileMoverByCopy::QtFileMoverByCopy(QSharedPointer<QtFileOpsThreadsManager> threadsManager, bool preserveTimes,
                                     bool removeSource, QObject* parent)
    : QtAbstractFileMover(parent),
      m_preserveTimes(preserveTimes),
      m_removeSource(removeSource),
      m_copier(trackQObject(new QtFileCopier(std::move(threadsManager), this)))
{
    connect(m_copier, &QtFileCopier::progressChanged, this, &QtAbstractFileMover::progressChanged);
    connect(m_copier, &QtFileCopier::fileCreated, this, &QtAbstractFileMover::fileCreated);
    connect(m_copier, &QtFileCopier::finished, this, &QtFileMoverByCopy::onCopyFinished);
}

void QtFileMoverByCopy::moveFile(QString currentName, QString newDesiredName, qint64 resumePos, bool renameIfExists)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [=, this] { moveFile(currentName, newDesiredName, resumePos, renameIfExists); },
            Qt::QueuedConnection);
        return;
    }
    if (!m_currentName.isEmpty())
        return;
    // Set before the copy starts, because copyFile can emit finished before it returns, and
    // onCopyFinished needs the name.
    m_currentName = currentName;
    m_copier->copyFile(currentName, newDesiredName, resumePos, renameIfExists);
}

void QtFileMoverByCopy::abort()
{
    if (!m_currentName.isEmpty())
        m_copier->abort();
}

void QtFileMoverByCopy::onCopyFinished(QString newName, AbstractError error)
{
    // A time that cannot be read or set leaves the error untouched, so the move can still succeed.
    if (!error.isError() && m_preserveTimes) {
        const QFileInfo source(m_currentName);
        const QDateTime modified = source.lastModified();
        if (modified.isValid()) {
            // Whole seconds, as the stored times of the other platforms keep them.
            const QDateTime seconds = QDateTime::fromSecsSinceEpoch(modified.toSecsSinceEpoch());
            QFile target(newName);
            if (target.open(QIODevice::ReadOnly))
                target.setFileTime(seconds, QFileDevice::FileModificationTime);
        }
    }
    if (!error.isError() && m_removeSource) {
        // The only copy must be on the disk, under its name, before the source goes.
        error = QtFileFlushes::flushData(newName);
        if (!error.isError())
            error = QtFileFlushes::flushFolder(parentFolderPath(newName));
    }
    // A failed flush keeps the source and is reported as an error; a source that cannot be deleted
    // is reported by its own signal, and finished still carries success.
    if (!error.isError() && m_removeSource && !QFile::remove(m_currentName))
        emit failedRemoveOldFile(m_currentName);
    m_currentName.clear();
    emit finished(newName, error);
}
