/*
 * Folds the output files of mp3 and mp4 conversions into the matching part of a download's
 * companion record. The task's name selects the part, each download's results are merged into a
 * copy of its record, and the copy is written back only when some result counted. A part holds one
 * base folder and a list of files indexed by fileIndex. When the base changes, entries stored
 * earlier are rewritten so that they still name the same files.
 */
#include "abstractdownloadpersistentinfos3updater.h"

#include "inet/qt/download/manager/abstractdownloadsinfos3access.h"

#include <QFileInfo>

namespace {

// Both passes of the merge apply this test, so a failed conversion neither influences the base
// folder nor touches its entry in the list.
bool convertedFileCounts(const DownloadFileConvertResult& r)
{
    return r.error.code == 0 && !r.outputPath.isEmpty() && r.fileIndex >= 0;
}

// The folder of an absolute "/" path; the root keeps its separator.
QString convertedFileFolder(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // A name without a slash has no folder; the merge skips it when it chooses the base.
    if (slash < 0)
        return QString();
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

// The path below `base` as "./rest", or nothing when it does not lie below.
QString belowConvertedBase(const QString& path, const QString& base)
{
    // An empty base would count as a prefix of every path, so it is refused first.
    if (base.isEmpty() || !path.startsWith(base))
        return QString();
    // For "/out/a.mp3" and base "/out" this leaves "/a.mp3", and the slash is dropped below. The
    // base "/" ends with the separator itself, so "/a.mp3" leaves "a.mp3" at once.
    QString rest = path.mid(base.size());
    if (!base.endsWith(QLatin1Char('/'))) {
        // "/out" is no base of "/outside/a.mp3".
        if (!rest.startsWith(QLatin1Char('/')))
            return QString();
        rest.remove(0, 1);
    }
    return rest.isEmpty() ? QString() : QStringLiteral("./") + rest;
}

QString absoluteConvertedPath(const QString& dir, const QString& relative)
{
    // The relative path must start with "./", which mid(2) cuts off; the caller checks that.
    // "/out" and "./a.mp3" give "/out/a.mp3".
    return dir + (dir.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + relative.mid(2);
}

bool isBelowOrSameConvertedFolder(const QString& folder, const QString& base)
{
    // Tests a made-up child of the folder: "/out/sub/x" lies below "/out", "/outside/x" does not.
    return folder == base || !belowConvertedBase(folder + QStringLiteral("/x"), base).isEmpty();
}

// Merges one download's results into a part; false when nothing counted.
bool mergeConvertedFiles(AbstractDownloadPersistentInfo3::Part& part, const QList<DownloadFileConvertResult>& results)
{
    QString base;
    for (const DownloadFileConvertResult& r : results) {
        if (!convertedFileCounts(r))
            continue;
        const QString folder = convertedFileFolder(r.outputPath);
        if (folder.isEmpty())
            continue;
        // The base only moves up to a folder that contains the present one: "/out/a" followed by
        // "/out" gives "/out", while "/out/a" followed by "/tmp" stays, and the file in "/tmp"
        // keeps its absolute path.
        if (base.isEmpty() || (folder.size() < base.size() && isBelowOrSameConvertedFolder(base, folder)))
            base = folder;
    }
    if (base.isEmpty())
        return false;
    if (part.dir.isEmpty()) {
        part.dir = base;
    } else if (part.dir != base) {
        for (AbstractDownloadPersistentInfo3::File& f : part.files) {
            // Relative entries belong to the old folder, so they become absolute before they are
            // shortened against the new one. With "/out/a" replaced by "/out", "./x.mp3" turns
            // into "/out/a/x.mp3" and then "./a/x.mp3".
            if (f.path.startsWith(QLatin1String("./")))
                f.path = absoluteConvertedPath(part.dir, f.path);
            const QString below = belowConvertedBase(f.path, base);
            if (!below.isEmpty())
                f.path = below;
        }
        // Set after the loop, which still needs the old folder.
        part.dir = base;
    }
    for (const DownloadFileConvertResult& r : results) {
        if (!convertedFileCounts(r))
            continue;
        // Blank entries fill the gap up to the index: index 2 in an empty list creates entries 0,
        // 1 and 2.
        while (part.files.size() <= r.fileIndex)
            part.files.append(AbstractDownloadPersistentInfo3::File());
        const QString below = belowConvertedBase(r.outputPath, base);
        // Taken after the list has grown, since append() may move the elements.
        AbstractDownloadPersistentInfo3::File& f = part.files[r.fileIndex];
        f.path = below.isEmpty() ? r.outputPath : below;
        const QFileInfo onDisk(r.outputPath);
        // A size of -1 marks an output that is no longer on disk at this moment.
        f.size = onDisk.exists() ? onDisk.size() : -1;
    }
    return true;
}

} // namespace

AbstractDownloadPersistentInfos3Updater::AbstractDownloadPersistentInfos3Updater(
    QSharedPointer<AbstractDownloadsInfos3Access> infos3, QObject* parent)
    : QObject(parent), m_infos3(std::move(infos3))
{
}

AbstractDownloadPersistentInfos3Updater::~AbstractDownloadPersistentInfos3Updater() = default;

void AbstractDownloadPersistentInfos3Updater::convertTaskFinished(int, QString convertTaskName,
                                                                  DownloadFilesConvertResults result)
{
    quint64 mask = 0;
    if (convertTaskName == QLatin1String("convertFilesToMp3"))
        mask = AbstractDownloadPersistentInfo3::Mp3Part;
    else if (convertTaskName == QLatin1String("convertFilesToMp4"))
        mask = AbstractDownloadPersistentInfo3::Mp4Part;
    else
        return;
    for (auto it = result.cbegin(); it != result.cend(); ++it) {
        if (!m_infos3->isInfoAvailable(it.key()))
            continue;
        AbstractDownloadPersistentInfo3 info = m_infos3->availableInfo(it.key());
        AbstractDownloadPersistentInfo3::Part& part =
            mask == AbstractDownloadPersistentInfo3::Mp3Part ? info.mp3 : info.mp4;
        // The mask names just the converted part as changed; a download whose results all failed
        // is not written.
        if (mergeConvertedFiles(part, it.value()))
            m_infos3->update(it.key(), info, mask);
    }
}
