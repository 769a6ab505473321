/*
 * Moves a file with a QFile rename on the object's own thread. A call from another thread is
 * queued over to it; m_busy then admits one move at a time, and each admitted move ends in
 * finished() with the new name or an error.
 */
#include "qtfilemoverbyrename.h"

#include "fs/qt/utils.h"
#include "qtapplogstream.h"

#include <QFile>
#include <QThread>

QtFileMoverByRename::QtFileMoverByRename(QObject* parent) : QtAbstractFileMover(parent)
{
    registerAbstractErrorMetaType();
}

void QtFileMoverByRename::moveFile(QString currentName, QString newDesiredName, qint64 resumePos, bool renameIfExists)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [=, this] { moveFile(currentName, newDesiredName, resumePos, renameIfExists); },
            Qt::QueuedConnection);
        return;
    }
    // A call made while a move runs is dropped and gets no finished().
    if (m_busy.exchange(true))
        return;
    QFile source(currentName);
    if (renameIfExists) {
        QString newName = numberedFileName(newDesiredName);
        if (!source.rename(newName)) {
            // QFile::rename() refuses an existing target, so a name taken since it was computed
            // gets one more try.
            newName = numberedFileName(newDesiredName);
            if (!source.rename(newName)) {
                const AbstractError error = qtFileError(source, OMX_SOURCE);
                m_busy = false;
                emit finished(QString(), error);
                return;
            }
        }
        emit fileCreated(newName);
        // Cleared before the signal, so that a directly connected slot can start the next move.
        m_busy = false;
        emit finished(newName, AbstractError());
        return;
    }
    if (source.exists() && QFile::exists(newDesiredName))
        QFile::remove(newDesiredName);
    if (!source.rename(newDesiredName)) {
        const AbstractError error = qtFileError(source, OMX_SOURCE);
        m_busy = false;
        emit finished(QString(), error);
        return;
    }
    m_busy = false;
    emit finished(newDesiredName, AbstractError());
}
