/*
 * Copies a folder tree in steps that return to the event loop in between. copy() resets the state
 * and opens an iterator; resume() then queues itself through the listing and the creation of
 * folders, and starts the first file. From there each finished() of the file copier starts the
 * next file, and the last one leads to makeLinks(), which ends the run. The state has no lock, so
 * copy() first moves a foreign call to the object's own thread.
 */
#include "qtfilepathcopier.h"

#include "app/qt/qtqobjectstracker.h"
#include "qtapplogstream.h"
#include "qtfilecopier.h"

#include <QDirIterator>
#include <QFile>
#include <QThread>

QtFilePathCopier::QtFilePathCopier(QSharedPointer<QtFileOpsThreadsManager> threadsManager, QObject* parent)
    : QtRunningObjectWithResult(parent), m_fileCopier(trackQObject(new QtFileCopier(std::move(threadsManager), this)))
{
    connect(m_fileCopier, &QtFileCopier::progressChanged, this, &QtFilePathCopier::onFileProgressChanged);
    connect(m_fileCopier, &QtFileCopier::finished, this, &QtFilePathCopier::onFileFinished);
    if (!QMetaType::fromName("QSet<QString>").isValid())
        qRegisterMetaType<QSet<QString>>("QSet<QString>");
}

QtFilePathCopier::~QtFilePathCopier() = default;

void QtFilePathCopier::copy(QString srcPath, QString dstPath)
{
    copy(srcPath, dstPath, {}, {});
}

void QtFilePathCopier::copy(QString srcPath, QString dstPath, QSet<QString> ignoreSuffixies)
{
    copy(srcPath, dstPath, ignoreSuffixies, {});
}

void QtFilePathCopier::copy(QString srcPath, QString dstPath, QSet<QString> ignoreSuffixies, QStringList ignoreDirs)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [=, this] { copy(srcPath, dstPath, ignoreSuffixies, ignoreDirs); },
                                  Qt::QueuedConnection);
        return;
    }
    // A call during a run is dropped, and the run keeps its own paths and filters.
    if (isRunning())
        return;
    setError(AbstractError());
    setRunning(true);
    m_ignoreSuffixies = ignoreSuffixies;
    m_ignoreDirs = ignoreDirs;
    m_source = QDir(srcPath);
    m_target = QDir(dstPath);
    m_files.clear();
    m_links.clear();
    m_folders.clear();
    m_total = m_copiedTotal = 0;
    if (!m_source.exists()) {
        // Nothing to copy is not a copy made.
        end(genericError(1, OMX_SOURCE, "the source folder does not exist"));
        return;
    }
    // Dot-files are ordinary files here; links into folders are not followed.
    m_iterator = std::make_unique<QDirIterator>(srcPath, QDir::Files | QDir::Hidden | QDir::System,
                                                QDirIterator::Subdirectories);
    resume();
}

void QtFilePathCopier::end(const AbstractError& error)
{
    // The error is set before the running flag falls, so that whoever reacts to the end can read
    // the result.
    setError(error);
    setRunning(false);
}

bool QtFilePathCopier::isIgnored(const QFileInfo& entry, const QString& relativePath) const
{
    if (!m_ignoreSuffixies.isEmpty()) {
        const QString name = entry.fileName();
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        // Only the part after the last dot counts, with case: a.tar.gz is tested as gz, while
        // .profile, with its dot at index 0, has no suffix.
        const QString suffix = dot > 0 ? name.mid(dot + 1) : QString();
        if (!suffix.isEmpty() && m_ignoreSuffixies.contains(suffix))
            return true;
    }
    for (const QString& folder : m_ignoreDirs) {
        // The match must end at a slash or at the end of the path: an ignored "data" covers
        // Data/x.bin but not database/x.bin.
        if (relativePath.startsWith(folder, Qt::CaseInsensitive)
            && (relativePath.size() == folder.size() || relativePath.at(folder.size()) == QLatin1Char('/')))
            return true;
    }
    return false;
}

void QtFilePathCopier::listSlice()
{
    // Ignored entries use up the slice too, so the limit holds for the entries examined and not
    // for those kept.
    for (int taken = 0; taken < ListingSlice && m_iterator->hasNext(); ++taken) {
        m_iterator->next();
        const QFileInfo entry = m_iterator->fileInfo();
        const QString relative = m_source.relativeFilePath(entry.filePath());
        if (isIgnored(entry, relative))
            continue;
        if (entry.isSymLink()) {
            // A target inside the source tree is kept relative, so that the new link points into
            // the copy. With the source /a, a link to /a/b/f is stored as b/f; one to /c/f gives
            // ../c/f here and so keeps its full path.
            const QString target = m_source.relativeFilePath(entry.symLinkTarget());
            if (target.startsWith(QLatin1String("../")) || target.startsWith(QLatin1Char('/')))
                m_links.append({relative, entry.symLinkTarget(), false});
            else
                m_links.append({relative, target, true});
            continue;
        }
        m_files.append({relative, entry.size()});
        const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
        // Folders are noted through their files, sub/x for sub/x/f.txt, so an empty source folder
        // is not created in the target.
        if (slash > 0)
            m_folders.insert(relative.left(slash));
        m_total += entry.size();
    }
}

void QtFilePathCopier::resume()
{
    if (!isRunning())
        return;
    if (m_iterator) {
        listSlice();
        if (!m_iterator->hasNext()) {
            // Made even if no file was found, so that an empty source still yields a target
            // folder.
            m_target.mkpath(QStringLiteral("."));
            // The null iterator tells the next resume() that the listing is over.
            m_iterator.reset();
            if (m_files.isEmpty()) {
                end(AbstractError());
                return;
            }
        }
        QMetaObject::invokeMethod(this, &QtFilePathCopier::resume, Qt::QueuedConnection);
        return;
    }
    if (!m_folders.isEmpty()) {
        // mkpath() makes missing parents as well, so the set's arbitrary order does no harm.
        for (const QString& folder : std::as_const(m_folders))
            m_target.mkpath(m_target.absoluteFilePath(folder));
        // The emptied set sends the next resume() on to the files.
        m_folders.clear();
        QMetaObject::invokeMethod(this, &QtFilePathCopier::resume, Qt::QueuedConnection);
        return;
    }
    copyHead();
}

void QtFilePathCopier::copyHead()
{
    // Needs a non-empty m_files. The entry stays at the head while it is copied, because
    // onFileFinished() takes it off and reads its size.
    const QString relative = m_files.first().relativePath;
    m_fileCopier->copyFile(m_source.absoluteFilePath(relative), m_target.absoluteFilePath(relative), 0, false);
}

void QtFilePathCopier::onFileProgressChanged(qint64 currentProgress, qint64)
{
    // Finished files plus the current one: after files of 100 and 50 bytes, 20 bytes into the
    // third gives 170.
    emit progress(currentProgress + m_copiedTotal, m_total);
}

void QtFilePathCopier::onFileFinished(QString, AbstractError error)
{
    if (!isRunning())
        return;
    if (error.isError()) {
        end(error);
        return;
    }
    // Adds the size seen at listing, which is also what m_total holds, so the two agree even if
    // the file has changed since.
    m_copiedTotal += m_files.takeFirst().size;
    if (!m_files.isEmpty()) {
        copyHead();
        return;
    }
    makeLinks();
}

void QtFilePathCopier::makeLinks()
{
    AbstractError result;
    for (const LinkEntry& link : std::as_const(m_links)) {
        const QString name = m_target.absoluteFilePath(link.linkPath);
        const QString target = link.targetIsRelative ? m_target.absoluteFilePath(link.target) : link.target;
        // The first failure becomes the result, yet the remaining links are still tried.
        if (!QFile::link(target, name) && !result.isError())
            result = genericError(1, OMX_SOURCE);
    }
    end(result);
}
