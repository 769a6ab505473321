/*
 * Unpacks an archive into a staging folder beside the destination and then renames it into place.
 * start does the whole work in one synchronous call in the object's own thread and stores the
 * error before it clears the running state, so whoever sees the end finds the result.
 */
#include "quaziparchiveextractor.h"

#include "archiveentriescheck.h"
#include "qtapplogstream.h"

#include <JlCompress.h>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QStorageInfo>
#include <QThread>

QuazipArchiveExtractor::QuazipArchiveExtractor(QString archivePath, QString destinationPath, QObject* parent)
    : QtSimpleRunningObjectWithResult(parent),
      m_archivePath(std::move(archivePath)),
      m_destinationPath(std::move(destinationPath))
{
}

QuazipArchiveExtractor::~QuazipArchiveExtractor() = default;

QString QuazipArchiveExtractor::stagingPath(const QString& destinationPath)
{
    // Trailing separators go first, so that "/a/b/" gives the sibling "/a/b.tmp" and not
    // "/a/b/.tmp" inside the destination.
    QString path = destinationPath;
    while (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\')))
        path.chop(1);
    return path + QStringLiteral(".tmp");
}

void QuazipArchiveExtractor::start()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "start", Qt::QueuedConnection);
        return;
    }
    if (isRunning() || !setRunning(true))
        return;
    const AbstractError error = extract();
    setError(error);
    setRunning(false);
}

void QuazipArchiveExtractor::abort()
{
    // An unpacking that has begun runs to its end.
    if (QThread::currentThread() != thread())
        QMetaObject::invokeMethod(this, "abort", Qt::QueuedConnection);
}

AbstractError QuazipArchiveExtractor::extract()
{
    const QString staging = stagingPath(m_destinationPath);
    // Every check comes before the first write: a refused archive or
    // destination leaves the disk as it was.
    if (checkArchiveEntries(m_archivePath, staging, maxUnpackedSize) != ArchiveEntriesCheck::Inside)
        return genericError(1, OMX_SOURCE);
    const QFileInfo destination(m_destinationPath);
    // An empty path or one of separators only leaves a bare ".tmp", and the root of a volume must
    // not be replaced: the destination is removed recursively further down.
    if (staging == QStringLiteral(".tmp") ||
        (destination.exists() &&
         QDir::cleanPath(destination.absoluteFilePath()) == QDir::cleanPath(QStorageInfo(m_destinationPath).rootPath())))
        return genericError(2, OMX_SOURCE);

    // Leftovers of an interrupted unpacking would otherwise end up in the result.
    QDir(staging).removeRecursively();
    AbstractError error;
    // An empty list of extracted files means failure.
    if (JlCompress::extractDir(m_archivePath, staging).isEmpty()) {
        error = genericError(1, OMX_SOURCE);
    } else {
        // rename does not replace an existing folder, so the old one goes first, and only now that
        // the new contents are complete.
        if (destination.exists())
            QDir(m_destinationPath).removeRecursively();
        if (!QDir().rename(staging, QDir::cleanPath(m_destinationPath)))
            error = genericError(1, OMX_SOURCE);
    }
    // After a failure no staging folder stays behind.
    if (error.isError())
        QDir(staging).removeRecursively();
    OMX_LOG_DEFAULT << "[QuazipArchiveExtractor]: " << m_archivePath << " unpacked into " << m_destinationPath
                    << ": " << error;
    return error;
}
