/*
 * Compares a folder's file names of one suffix with those of the last refresh() and reports what
 * was added and what is gone. Only names count, so a changed content goes unnoticed.
 */
#include "qtfilestracker.h"

#include <QDir>
#include <QThread>

QtFilesTracker::QtFilesTracker(const QString& path, const QString& suffix, const QSet<QString>& existingNames,
                               bool initialStateKnown, QObject* parent)
    : QtAbstractFilesTracker(parent),
      m_path(path),
      m_suffix(suffix),
      m_names(existingNames),
      m_reportPending(!initialStateKnown)
{
    qRegisterMetaType<QSet<QString>>("QSet<QString>");
}

void QtFilesTracker::refresh()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "refresh", Qt::QueuedConnection);
        return;
    }
    const QDir dir(m_path);
    // A missing folder keeps the known names, so its files are not reported as removed.
    if (!dir.exists())
        return;
    // What the loop leaves in candidates is gone from the folder: with a and b known and b and c
    // listed, a is left over and c is added.
    QSet<QString> candidates = std::exchange(m_names, {});
    QSet<QString> current;
    QSet<QString> added;
    // Qt's name filters ignore case, so a.TORRENT counts for "torrent".
    const QStringList names = dir.entryList({QStringLiteral("*.") + m_suffix}, QDir::Files);
    for (const QString& name : names) {
        if (candidates.remove(name))
            current.insert(name);
        else
            added.insert(name);
    }
    current.unite(added);
    m_names = current;
    // With an unknown initial state the first listing is reported even if nothing differs.
    if (!added.isEmpty() || !candidates.isEmpty() || m_reportPending) {
        m_reportPending = false;
        emit stateChanged(m_names);
        emit changed(m_path, added, candidates);
    }
}
