/*
 * Runs the chosen antivirus scanner on what a download has on disk. checkDownload moves to the
 * object's own thread, reads the download's record, has pathToScan reduce its files to a single
 * path and hands the scanner's command line to the launcher. When the scanner, record, path,
 * program or argument list is missing, the check ends without a process or a message.
 */
#include "abstractdownloadsviruschecker.h"

#include "abstractdownloadprocesslaunchmanager.h"
#include "fs/qt/utils.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "qt/misc/antivirus/qtabstractantivirusmanager.h"

#include <QMetaObject>
#include <QThread>

namespace {
// The folder part of a path: before its last "/", which stays when it is the first.
QStringList folderParts(const QString& path)
{
    // "/a/b.txt" splits into "", "a" and "b.txt", so the parts left join to "/a". "/b.txt" leaves
    // a single empty part, which joins to an empty string.
    QStringList parts = path.split(QLatin1Char('/'));
    parts.removeLast();
    return parts;
}
} // namespace

AbstractDownloadsVirusChecker::AbstractDownloadsVirusChecker(QSharedPointer<AbstractDownloadProcessLaunchManager> launcher,
                                                             QSharedPointer<AbstractDownloadsInfosKeeper> infos,
                                                             QObject* parent)
    : QObject(parent)
    , m_launcher(std::move(launcher))
    , m_infos(std::move(infos))
{
}

void AbstractDownloadsVirusChecker::setAntivirus(QSharedPointer<QtAbstractAntivirusManager> scanner)
{
    m_scanner = std::move(scanner);
}

QString AbstractDownloadsVirusChecker::pathToScan(qint64 flags, const QString& destination,
                                                  const QStringList& fileNames)
{
    // Decided before the names are looked at: a download that owns its folder is scanned as a
    // whole, even with no files listed.
    if (flags & AbstractDownloadPersistentInfo::FlagOwnsFolder)
        return destination;
    if (fileNames.isEmpty())
        return QString();
    if (fileNames.size() == 1)
        return joinedPath(destination, fileNames.first());
    // Files in several sub-folders are all inside their nearest common folder.
    QStringList common = folderParts(joinedPath(destination, fileNames.first()));
    for (const QString& name : fileNames) {
        const QStringList parts = folderParts(joinedPath(destination, name));
        qsizetype same = 0;
        // Whole parts are compared, not characters: "/dl/ab/x" and "/dl/ac/y" share "/dl", not
        // "/dl/a". The common part can only shrink from file to file.
        while (same < common.size() && same < parts.size() && common.at(same) == parts.at(same))
            ++same;
        common = common.mid(0, same);
    }
    const QString folder = common.join(QLatin1Char('/'));
    // Nothing left to join means the root for a path that starts with "/". Otherwise the files
    // share no folder, as on two drives, and the empty result makes checkDownload stop.
    if (folder.isEmpty())
        return destination.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QString();
    // On Windows a bare "D:" means the current folder of that drive; "D:/" is its root.
    return folder.endsWith(QLatin1Char(':')) ? folder + QLatin1Char('/') : folder;
}

void AbstractDownloadsVirusChecker::checkDownload(qint64 id)
{
    if (QThread::currentThread() != thread()) {
        // With the checker as its context, the queued call is dropped if the checker is destroyed
        // first.
        QMetaObject::invokeMethod(this, [this, id] { checkDownload(id); }, Qt::QueuedConnection);
        return;
    }
    if (!m_scanner)
        return;
    QString path;
    QString workingDir;
    {
        // Names, folder and path are copied out in this block, so the record's lock is released
        // before the scanner and the launcher are called.
        const auto ref = m_infos->infoRef(id, true);
        if (ref.isNull())
            return;
        const auto lock = ref.readLocker();
        const AbstractDownloadPersistentInfo* info = ref.info();
        QStringList names;
        for (const AbstractDownloadFileInfo& file : info->files)
            names << file.nameOnDisk();
        workingDir = info->destination.path;
        path = pathToScan(info->flags, workingDir, names);
    }
    if (path.isEmpty())
        return;
    const QString program = m_scanner->executablePath();
    if (program.isEmpty())
        return;
    const QStringList args = m_scanner->arguments(path);
    if (args.isEmpty())
        return;

    AbstractDownloadProcessLaunchManager::ProcessInfo process;
    process.path = program;
    process.args = args;
    process.workingDir = workingDir;
    process.mergeChannels = true;
    process.useQueue = true;
    // Checks of several downloads in the queue run one at a time.
    process.maxRunningProcessesInQueue = 1;
    process.weight = -1;
    process.nonZeroExitIsError = true;
    // The callback holds its own copy of the process description, so it stays valid if it is
    // called after this method has returned.
    m_launcher->launch(m_launcher->nextId(), {id}, QStringLiteral("virusCheck"),
                       [id, process](AbstractDownloadProcessLaunchManager::ProcessesReadyFn ready) {
                           ready({{id, {process}, {}}});
                       });
}
