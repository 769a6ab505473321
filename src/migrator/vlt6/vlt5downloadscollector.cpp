/*
 * Turns the old download records into new ones and assigns their ids. collect() walks the
 * top-level rows of both tables and then the batches; importOne() picks the web, torrent or video
 * import by the row's type, and importBatch() calls it for its children. These imports start from
 * common(), add their own module, flags and files, and register the record through add(), which
 * also notes the old id. Each import returns its own collection for the caller to merge, so a part
 * that fails can be dropped without touching the others. fail() notes a problem, and the
 * collection then goes on with the next record.
 */
#include "vlt5downloadscollector.h"

#include <QCryptographicHash>
#include <algorithm>

#include "abstractfilenamemodifier.h"
#include "downloadinfo.h"
#include "downloadstorrentexportedutils.h"
#include "inet/qt/download/services/downloadfiletypes.h"
#include "qt/misc/sanitizefilename.h"
#include "vlt5data.h"

namespace {

const char* const kImportSource = "dataimportmanagerfromvlt5tovlt6";

int vlt6Priority(qint32 old)
{
    // Old 1 becomes 9 and old 3 becomes 20. Other values, including ones out of range, become 10.
    // Used for downloads and for single torrent files alike.
    return old == 1 ? 9 : old == 3 ? 20 : 10;
}

// An old name as one path component of the new download's folder.
QString vlt6FileName(const QString& name)
{
    // An empty name, "." or ".." names no file inside the folder but the folder itself or its
    // parent, so "_" takes its place.
    QString clean = sanitizeFileName(name, false);
    if (clean.isEmpty() || clean == QLatin1String(".") || clean == QLatin1String(".."))
        clean = QStringLiteral("_");
    return clean;
}

QUrl vlt6WebPage(const QString& text)
{
    if (text.isEmpty())
        return QUrl();
    const QUrl url(text, QUrl::TolerantMode);
    const QString scheme = url.scheme();
    if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
        return url;
    return QUrl();
}

} // namespace

Vlt5DownloadsCollector::Vlt5DownloadsCollector(const Vlt5Data& source,
                                               QSharedPointer<std::atomic<qint64>> nextDownloadId,
                                               const QSet<QString>& existingTorrentGuids, AbstractError& error)
    : m_source(source), m_nextDownloadId(std::move(nextDownloadId)), m_existingTorrentGuids(existingTorrentGuids),
      m_error(error)
{
}

// Replaces an earlier failure and does not stop anything; the caller has to return by itself.
// fail(341) gives the source "dataimportmanagerfromvlt5tovlt6,341".
void Vlt5DownloadsCollector::fail(int line)
{
    m_error = AbstractError(2, "GenericError", QByteArray(kImportSource)
                                                       .append(',')
                                                       .append(QByteArray::number(line))
                                                       .toStdString());
}

QString Vlt5DownloadsCollector::folderPart(const QString& path)
{
    // "/a/b.txt" gives "/a", "/b.txt" gives "/" and "b.txt" gives an empty string, which common()
    // then treats as no folder.
    const qsizetype s = path.lastIndexOf(QLatin1Char('/'));
    if (s < 0)
        return QString();
    return s == 0 ? path.left(1) : path.left(s);
}

QString Vlt5DownloadsCollector::fileNamePart(const QString& path)
{
    // Without a slash lastIndexOf() returns -1, so the part starts at 0 and is the whole text. A
    // path ending in a slash gives an empty name, which vlt6FileName() turns into "_".
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

Vlt6DownloadsCollection Vlt5DownloadsCollector::collect()
{
    Vlt6DownloadsCollection all;
    all.downloads.reserve(m_source.downloadInfos.size() + m_source.infoRequests.size());
    const auto topLevel = [&](const QHash<qint64, DownloadInfo>& records, Vlt5BatchChild::Table table) {
        for (auto it = records.cbegin(); it != records.cend(); ++it) {
            // Rows of a batch come in with their batch below. Hidden rows are not imported for
            // their own sake; importVideo() fetches the streams it needs by id, hidden or not.
            if (it->hidden || it->batchDownloadId != 0)
                continue;
            all.merge(importOne({table, it.key()}));
        }
    };
    topLevel(m_source.downloadInfos, Vlt5BatchChild::Downloads);
    topLevel(m_source.infoRequests, Vlt5BatchChild::InfoRequests);
    // A batch without an entry in batchChildren gets an empty list, which importBatch() reports
    // and skips.
    for (auto it = m_source.batchDownloadInfos.cbegin(); it != m_source.batchDownloadInfos.cend(); ++it)
        all.merge(importBatch(it.value(), m_source.batchChildren.value(it.key())));
    return all;
}

// Returns an empty collection when the row is missing or its type is not handled, so merging the
// result adds nothing.
Vlt6DownloadsCollection Vlt5DownloadsCollector::importOne(const Vlt5BatchChild& child)
{
    Vlt6DownloadsCollection result;
    // Each id is looked up in its own table: both tables number from 1.
    if (child.table == Vlt5BatchChild::InfoRequests) {
        const auto it = m_source.infoRequests.constFind(child.id);
        if (it == m_source.infoRequests.cend()) {
            fail(166);
            return result;
        }
        const qint64 id = takeId();
        // An info request gets the common fields alone, without a module or files.
        add(result, id, common(id, *it, true), &child, it->tags);
        return result;
    }
    const auto it = m_source.downloadInfos.constFind(child.id);
    if (it == m_source.downloadInfos.cend()) {
        fail(166);
        return result;
    }
    switch (it->type) {
    case 0:
        return importWeb(child.id);
    case 1:
        return importTorrent(child.id);
    case 3:
        return importVideo(child.id);
    default:
        fail(181);
        return result;
    }
}

// Fills the fields shared by web, torrent, video and info-request records. Callers add their flags
// with |=, so that the bits set here survive.
AbstractDownloadPersistentInfo Vlt5DownloadsCollector::common(qint64 newId, const DownloadInfo& old,
                                                              bool infoRequest) const
{
    AbstractDownloadPersistentInfo info;
    if (!old.hidden)
        info.createdBy = 1;
    info.flags |= 0x8;
    // Example: an old download in state 0 ends with 0x8, 0x4, 0x1 and 0x2, together 0xF; one in
    // state 1 ends with 0x9, and an info request in state 1 with 0x8.
    if (old.state != 1)
        info.flags |= 0x4;
    if (!infoRequest) {
        info.flags |= 0x1;
        if (old.state == 0)
            info.flags |= 0x2;
    }
    // Cookies and address are chosen separately, and each prefers the value seen after a redirect.
    info.source.rarelySet.edit().cookies = old.redirectedCookies.isEmpty() ? old.cookies : old.redirectedCookies;
    info.source.rarelySet.edit().postData = old.postData.toUtf8();
    info.source.referer = old.httpFileInfo.httpReferer;
    // A relative address can be valid for QUrl, so the scheme is checked too; without one the
    // original address is used.
    info.source.url = old.redirectedUrl.isValid() && !old.redirectedUrl.scheme().isEmpty() ? old.redirectedUrl : old.url;
    info.source.webPageUrl = vlt6WebPage(old.torrentInfo.comment);
    info.creationTime = old.createdDate;
    info.finishedTime = old.completedDate;
    // An error text found in another state is ignored.
    if ((old.state == 3 || old.state == -1) && !old.lastError.isEmpty()) {
        info.lastError = AbstractError(1, "GenericError", QByteArray(kImportSource).append(",708").toStdString(),
                                       old.lastError.toStdString());
        // No old error time is used; the record shows the time of the import.
        info.lastErrorTime = QDateTime::currentDateTime();
    }
    if (!old.filePath.isEmpty()) {
        // A relative folder would land wherever the engine runs.
        const QString folder = folderPart(old.filePath);
        if (folder.startsWith(QLatin1Char('/')))
            info.destination = {DdtFolder, folder, QByteArray()};
    }
    // The codes are crossed: old 2 becomes 1 and old 1 becomes 2. Other values leave the default.
    if (old.httpFileInfo.acceptRanges == 2)
        info.resumeSupport = 1;
    else if (old.httpFileInfo.acceptRanges == 1)
        info.resumeSupport = 2;
    // Asked of the new record, so the flags and times above are filled in first. A finished
    // download keeps the default priority.
    if (!info.isFinished())
        info.priority = vlt6Priority(old.priority);
    info.order = newId;
    return info;
}

// Old sections have an offset and a length but no size, so the size is derived from where the next
// section starts. Example: offsets 0 and 100 with lengths 30 and 50 in a file of 250 give sizes
// 100 and 150, and the lengths stay 30 and 50.
QList<AbstractDownloadFileSection> Vlt5DownloadsCollector::sections(const QList<HttpSection>& old, qint64 fileSize)
{
    QList<AbstractDownloadFileSection> result;
    for (const HttpSection& section : old)
        result.append({section.offset, -1, section.length});
    if (result.size() >= 2) {
        // Each size is the distance to the following offset, so unsorted sections would give
        // negative sizes.
        std::sort(result.begin(), result.end(),
                  [](const AbstractDownloadFileSection& a, const AbstractDownloadFileSection& b) {
                      return a.offset < b.offset;
                  });
        for (qsizetype i = 0; i + 1 < result.size(); ++i)
            result[i].size = result[i + 1].offset - result[i].offset;
        // An unknown size stays unknown rather than going negative.
        result.last().size = fileSize == -1 ? -1 : fileSize - result.last().offset;
    } else if (result.size() == 1) {
        if (fileSize != -1)
            result[0].size = fileSize;
    } else if (fileSize != -1) {
        // Without old sections a known size gives one section over the whole file with nothing
        // done. With an unknown size the list stays empty.
        result.append({0, fileSize, 0});
    }
    return result;
}

// Used for web downloads and for the streams of a video. An empty result tells importVideo() that
// the stream's row is missing.
Vlt6DownloadsCollection Vlt5DownloadsCollector::importWeb(qint64 oldId)
{
    Vlt6DownloadsCollection result;
    const auto it = m_source.downloadInfos.constFind(oldId);
    if (it == m_source.downloadInfos.cend())
        return result;
    const DownloadInfo& old = *it;
    const qint64 id = takeId();
    AbstractDownloadPersistentInfo info = common(id, old, false);
    info.moduleUid = QStringLiteral("downloadsweb");
    info.flags |= 0xc00;

    AbstractDownloadFileInfo file;
    file.flags = 3;
    file.size = old.contentLength.value();
    const QString name = fileNamePart(old.filePath);
    file.path = vlt6FileName(name);
    bool hasFile = true;
    if (info.isFinished()) {
        // A finished file is one section whose length equals its size.
        file.sections = {{0, file.size, file.size}};
    } else {
        const QList<HttpSection> oldSections = m_source.downloadsSections.value(oldId);
        // Sections or an earlier file mean that the download had started. Otherwise the record
        // goes without a file, and the flag 0x1 set by common() is taken back.
        if (!oldSections.isEmpty() || old.hadFilesEver) {
            if (old.hasPartialFileName()) {
                // The name from the old path moves to tmpPath, and path gets the name that the
                // modifier returns. The modifier is given the raw name, so its result has to be
                // cleaned again.
                file.tmpPath = file.path;
                file.path = vlt6FileName(old.partialFileNameModifier()->modify(name, false));
            }
            file.sections = sections(oldSections, file.size);
        } else {
            info.flags &= ~quint64(0x1);
            hasFile = false;
        }
    }
    if (hasFile) {
        file.lastModified = old.lastModifiedDate;
        info.files.append(file);
    }
    // Comes after the file is appended, because the type is assigned to the entries in info.files.
    // importVideo() relies on it for streams.
    detectFileTypes(info);
    const Vlt5BatchChild child{Vlt5BatchChild::Downloads, oldId};
    add(result, id, info, &child, old.tags);
    return result;
}

// Expects a row that exists, which importOne() has checked.
Vlt6DownloadsCollection Vlt5DownloadsCollector::importTorrent(qint64 oldId)
{
    Vlt6DownloadsCollection result;
    const DownloadInfo& old = m_source.downloadInfos[oldId];
    // Compared in lower case, so the guids handed to the collector must be lower case too. A
    // torrent the target already has is left out without an error and before an id is taken.
    if (m_existingTorrentGuids.contains(old.torrentInfo.hash.toLower()))
        return result;
    const qint64 id = takeId();
    AbstractDownloadPersistentInfo info = common(id, old, false);
    info.moduleUid = QStringLiteral("downloadstorrent");
    info.flags |= 0x1050;
    if (!old.torrentInfo.seedingEnabled)
        info.flags |= 0x10000;
    info.resumeSupport = 1;
    // A hash without a stored torrent gives an empty record, and the conversion then runs on empty
    // input.
    const TorrentRecord record = m_source.torrents.value(old.torrentInfo.hash);
    // What the conversion could not parse stays unset; the record is still added.
    AbstractError ignored;
    DownloadsTorrentExportedUtils::adjustBtDownloadInfo(info, record.magnetUri, record.torrent, record.resumeData,
                                                        &ignored);
    const QList<qint32>& priorities = record.filePriorities;
    if (!priorities.isEmpty()) {
        // Priorities are matched to files by position, so they can be applied only after the
        // conversion has filled info.files. If the counts differ, the pairing is unknown and the
        // whole torrent is left out.
        if (priorities.size() != info.files.size()) {
            fail(341);
            return result;
        }
        for (qsizetype i = 0; i < priorities.size(); ++i)
            info.files[i].priority = vlt6Priority(priorities[i]);
    }
    if (!info.files.isEmpty())
        detectFileTypes(info);
    const Vlt5BatchChild child{Vlt5BatchChild::Downloads, oldId};
    add(result, id, info, &child, old.tags);
    return result;
}

// The type in file.details must be set before the call, since it decides which format is looked
// up. A type other than audio uses the video format.
void Vlt5DownloadsCollector::applyStreamFormat(AbstractDownloadFileInfo& file, const QString& videoFormat,
                                               const QString& audioFormat) const
{
    const QHash<QString, StreamFormatInfo> none;
    // A missing table counts as an empty one. The reference may point to none, which therefore has
    // to live as long as the lookup.
    const auto& table = m_source.streamFormatInfos ? *m_source.streamFormatInfos : none;
    const StreamFormatInfo row =
            streamFormatInfo(table, file.details->type == AudioFile ? audioFormat : videoFormat);
    file.details.edit().format = row.extension;
    if (file.details->type == VideoFile) {
        file.details.edit().width = row.width;
        file.details.edit().height = row.height;
    }
}

// An unfinished video becomes a parent record with one child per stream, while a finished one
// becomes a single record with its file.
Vlt6DownloadsCollection Vlt5DownloadsCollector::importVideo(qint64 oldId)
{
    Vlt6DownloadsCollection result;
    const DownloadInfo& old = m_source.downloadInfos[oldId];
    const qint64 id = takeId();
    AbstractDownloadPersistentInfo info = common(id, old, false);
    info.moduleUid = QStringLiteral("downloadsvideo");
    info.flags |= 0x180;
    info.resumeSupport = 1;
    const VideoInfoRequest v = m_source.videoInfoRequests.value(oldId);

    Vlt6DownloadsCollection children;
    if (!info.isFinished()) {
        AbstractDownloadFileInfo parentFile;
        bool parentTaken = false;
        // Video comes before audio, so the parent's file is modelled on the video stream if there
        // is one. Id 0 means that there is no such stream.
        for (const qint64 streamId : {v.videoId, v.audioId}) {
            if (streamId == 0)
                continue;
            Vlt6DownloadsCollection stream = importWeb(streamId);
            // Half a video is of no use: if one stream's row is missing, the video is left out
            // together with the stream already collected.
            if (stream.downloads.isEmpty())
                return result;
            auto& files = stream.downloads.first().second.files;
            if (!files.isEmpty()) {
                applyStreamFormat(files.first(), v.videoFormat, v.audioFormat);
                // Only the first stream can supply the parent's file. If it has none, a file of
                // the second stream is not used in its place.
                if (children.downloads.isEmpty()) {
                    parentFile = files.first();
                    parentTaken = true;
                }
            }
            children.merge(stream);
        }
        if (parentTaken) {
            qint64 summed = 0;
            for (auto& child : children.downloads) {
                // Parent and child are linked in both directions. importBatch() later uses
                // parentDownloadId to tell streams from its own children.
                child.second.parentDownloadId = id;
                info.rarelySet.edit().childrenDownloadsIds.append(child.first);
                if (!child.second.files.isEmpty())
                    summed += child.second.files.first().size;
            }
            info.resumeData.insert(QStringLiteral("childDownloadsCount"), int(info.rarelySet->childrenDownloadsIds.size()));
            info.flags |= 0x8000;
            // The copied entry describes the result, while the partial data belongs to the
            // children, so its flags, temporary name and sections are cleared. With two streams
            // the size is their sum: 70 and 5 give 75. With one stream the copied size stays.
            parentFile.flags = 0;
            parentFile.tmpPath.clear();
            parentFile.sections.clear();
            if (children.downloads.size() >= 2) {
                parentFile.originType = 2;
                parentFile.size = summed;
            }
            info.files.append(parentFile);
        } else {
            // Without a file from the first stream, the streams are dropped and the parent is
            // added alone, with no files.
            children = Vlt6DownloadsCollection();
        }
    } else {
        AbstractDownloadFileInfo file;
        file.flags = 3;
        file.size = old.contentLength.value();
        file.path = vlt6FileName(fileNamePart(old.filePath));
        file.sections = {{0, file.size, file.size}};
        file.lastModified = old.lastModifiedDate;
        // Set by hand because applyStreamFormat() reads it, and detectFileTypes() runs only later.
        file.details.edit().type = v.videoId != 0 ? VideoFile : AudioFile;
        applyStreamFormat(file, v.videoFormat, v.audioFormat);
        info.files.append(file);
    }
    if (!info.files.isEmpty())
        detectFileTypes(info);
    const Vlt5BatchChild child{Vlt5BatchChild::Downloads, oldId};
    add(result, id, info, &child, old.tags);
    result.merge(children);
    return result;
}

Vlt6DownloadsCollection Vlt5DownloadsCollector::importBatch(const BatchDownloadInfo& batch,
                                                           const QList<Vlt5BatchChild>& childIds)
{
    Vlt6DownloadsCollection result;
    // Checked before takeId(), so an empty batch uses no id.
    if (childIds.isEmpty()) {
        fail(530);
        return result;
    }
    const qint64 id = takeId();
    Vlt6DownloadsCollection children;
    for (const Vlt5BatchChild& child : childIds)
        children.merge(importOne(child));
    // The batch gets the tags of its children, joined without repeats: 2, 5 and 2, 3 give 2, 3, 5.
    QSet<qint32> tagSet;
    for (const auto& tags : children.oldTags)
        for (qint32 tag : tags.second)
            tagSet.insert(tag);

    AbstractDownloadPersistentInfo info;
    QCryptographicHash md5(QCryptographicHash::Md5);
    for (auto& child : children.downloads) {
        // The list also holds the streams of video children, which already have the video as their
        // parent. They must neither move to the batch nor enter its guid.
        if (child.second.parentDownloadId != -1)
            continue;
        child.second.parentDownloadId = id;
        info.rarelySet.edit().childrenDownloadsIds.append(child.first);
        // The guid is built from the children's addresses in list order, so the same addresses in
        // another order give another guid.
        md5.addData(child.second.source.url.toEncoded(QUrl::FullyEncoded));
    }
    info.moduleUid = QStringLiteral("downloadsgroup");
    info.rarelySet.edit().guid = {2, 2, QString::fromLatin1(md5.result().toHex())};
    info.createdBy = 1;
    // Assigned as a whole, since a batch does not pass through common().
    info.flags = 0xC08F;
    info.title = batch.name;
    info.creationTime = batch.creationDate;
    if (batch.folder.startsWith(QLatin1Char('/'))) {
        // "/dl" and "/dl/" both lead to "/dl/" plus the batch name. A relative folder leaves the
        // destination unset, as in common().
        QString folder = batch.folder;
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        info.destination = {DdtFolder, folder + vlt6FileName(batch.name), QByteArray()};
    }
    info.source.webPageUrl = vlt6WebPage(batch.comment);
    QList<qint32> tags(tagSet.cbegin(), tagSet.cend());
    // The set has no fixed order, so sorting keeps the stored list the same from run to run.
    std::sort(tags.begin(), tags.end());
    // No old id is passed: batches have their own table, and a batch number in downloadIds could
    // take over the schedule or preview of a download with the same number.
    add(result, id, info, nullptr, tags);
    result.merge(children);
    return result;
}

void Vlt5DownloadsCollector::detectFileTypes(AbstractDownloadPersistentInfo& info)
{
    // If assignFileTypes() returns false, allFilesType keeps its default.
    if (assignFileTypes(info) && !info.files.isEmpty())
        info.allFilesType = info.files.first().details->type;
}

void Vlt5DownloadsCollector::add(Vlt6DownloadsCollection& to, qint64 newId, const AbstractDownloadPersistentInfo& info,
                                 const Vlt5BatchChild* old, const QList<qint32>& oldTags)
{
    to.downloads.append({newId, info});
    // Each table has its own map; in a shared one, id 7 of one table would replace id 7 of the
    // other.
    if (old)
        (old->table == Vlt5BatchChild::Downloads ? to.downloadIds : to.infoRequestIds).insert(old->id, newId);
    if (!oldTags.isEmpty())
        to.oldTags.append({newId, oldTags});
}
