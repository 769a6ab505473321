/*
 * Builds the parts of the import set that accompany the downloads, plus the user's folders and
 * passwords. Schedules and previews are keyed by old download ids and go through the downloadIds
 * map; an entry without a new id is dropped. tags() matches old tags to current ones by name and
 * then rewrites the tag list of each download. Source and downloads are held by reference, so both
 * must outlive the collector, and the downloads must be fully collected before its methods are
 * called.
 */
#include "vlt5companioncollector.h"

#include <QBuffer>
#include <QImage>
#include <algorithm>
#include <limits>

#include "qt/db/downloads/qttagssqltable.h"
#include "vlt5data.h"
#include "vlt5previewscache.h"

Vlt5CompanionCollector::Vlt5CompanionCollector(const Vlt5Data& source, const Vlt6DownloadsCollection& downloads)
    : m_source(source), m_downloads(downloads)
{
}

int Vlt5CompanionCollector::minutes(qint32 milliseconds)
{
    // The valid range is 0 to 86,399,999. A full 24 hours would give 1440, which is no minute of a
    // day, and so becomes 0. Seconds are cut off: 5,430,000 gives 90.
    if (milliseconds < 0 || milliseconds >= 24 * 3600 * 1000)
        return 0;
    return milliseconds / 60000;
}

QList<QPair<qint64, DownloadScheduleRecord>> Vlt5CompanionCollector::schedules() const
{
    QList<QPair<qint64, DownloadScheduleRecord>> records;
    records.reserve(m_source.downloadsSchedules.size());
    for (auto it = m_source.downloadsSchedules.cbegin(); it != m_source.downloadsSchedules.cend(); ++it) {
        // Schedules belong to the downloads table, so infoRequestIds is not consulted; the same
        // number there means another record.
        const auto newId = m_downloads.downloadIds.constFind(it.key());
        if (newId == m_downloads.downloadIds.cend())
            continue;
        DownloadScheduleRecord record;
        record.days = it->daysEnabled;
        record.fromTime = minutes(it->startTime);
        record.toTime = minutes(it->endTime);
        records.append({*newId, record});
    }
    return records;
}

void Vlt5CompanionCollector::tags(QtTagsSqlTable& current, Vlt6ImportSet& into) const
{
    // A value still at -1 is taken as an empty table, and numbering then starts at 1.
    int greatest = -1;
    const auto existing = current.readAll(&greatest);
    int nextId = greatest == -1 ? 1 : greatest + 1;
    QHash<QString, int> idByName;
    for (auto it = existing.cbegin(); it != existing.cend(); ++it)
        idByName.insert(it->name, it.key());

    // Example: with "Work" stored as 3, old tags 1 "Work" and 2 "Home" map to 3 and 4, and "Home"
    // is the one new tag. The comparison of names is exact, including case.
    QHash<qint32, int> newIdByOld;
    for (auto it = m_source.tagInfos.cbegin(); it != m_source.tagInfos.cend(); ++it) {
        const auto found = idByName.constFind(it->title);
        if (found != idByName.cend()) {
            newIdByOld.insert(it.key(), *found);
            continue;
        }
        into.newTags.append({nextId, QtTagInfo{it->title, it->color.name()}});
        newIdByOld.insert(it.key(), nextId++);
    }

    for (const auto& [downloadId, oldTags] : m_downloads.oldTags) {
        QList<int> ids;
        for (qint32 old : oldTags) {
            // A tag id without an old tag record has no mapping and is dropped.
            const auto mapped = newIdByOld.constFind(old);
            if (mapped != newIdByOld.cend())
                ids.append(*mapped);
        }
        // Old order says nothing about the new ids: old 1 and 2 may have become 4 and 3.
        std::sort(ids.begin(), ids.end());
        if (!ids.isEmpty())
            into.downloadTags.append({downloadId, ids});
    }
}

QList<QPair<int, QString>> Vlt5CompanionCollector::foldersByFileType() const
{
    QList<QPair<int, QString>> folders;
    for (auto it = m_source.contentTypeFolders.cbegin(); it != m_source.contentTypeFolders.cend(); ++it) {
        // The two versions number the types differently: old 2 becomes 3 and old 3 becomes 2. A
        // key outside 1 to 4 ends up as type 0.
        int type = 0;
        switch (it.key()) {
        case 1: type = 1; break;
        case 2: type = 3; break;
        case 3: type = 2; break;
        case 4: type = 4; break;
        default: break;
        }
        folders.append({type, QString::fromUtf8(it.value())});
    }
    return folders;
}

QList<Vlt6Credential> Vlt5CompanionCollector::credentials(const QSet<QtNetworkAuthScope>& storedScopes) const
{
    QList<Vlt6Credential> credentials;
    for (const AuthCredential& old : m_source.authCredentials) {
        if (old.host.isEmpty())
            continue;
        // The old record holds a host without a scheme. QUrl would read that as a path, so a
        // scheme is put in front.
        const QtNetworkAuthScope scope(false, QUrl(QStringLiteral("https://") + old.host, QUrl::TolerantMode),
                                       old.realm);
        // A password already stored for the same scope is kept, and the old one is left out.
        if (!storedScopes.contains(scope))
            credentials.append({scope, QtNetworkAuthRecord(old.username, old.password)});
    }
    return credentials;
}

void Vlt5CompanionCollector::previews(double devicePixelRatio, std::atomic<qint64>& nextPreviewId,
                                      Vlt6ImportSet& into) const
{
    Vlt5PreviewsCache cache(m_source.previewsDir);
    cache.loadAll();
    const auto& large = cache.largePreviews();
    into.previewImages.reserve(into.previewImages.size() + 2 * large.size());
    into.downloadPreviews.reserve(into.downloadPreviews.size() + large.size());
    // A stored ratio that is no sane number would overflow the side.
    if (!(devicePixelRatio > 0 && devicePixelRatio <= 64))
        devicePixelRatio = 1.0;
    // A ratio of 1.5 gives 48, and the limit of 64 gives 2048. NaN fails the check above too and
    // is replaced by 1.0.
    const int side = int(32 * devicePixelRatio);
    const QString png = QStringLiteral("image/png");

    for (auto it = m_downloads.downloadIds.cbegin(); it != m_downloads.downloadIds.cend(); ++it) {
        // Old ids beyond 32 bits have no file name in the cache.
        if (it.key() > std::numeric_limits<qint32>::max())
            continue;
        // The large image is required. Its width is the divisor below, so an entry with an empty
        // size is skipped as well.
        const auto big = large.constFind(qint32(it.key()));
        if (big == large.cend() || big->size.width() <= 0 || big->size.height() <= 0)
            continue;
        Vlt5PreviewsCache::PreviewEntry small;
        const auto stored = cache.smallPreviews().constFind(qint32(it.key()));
        if (stored != cache.smallPreviews().cend()) {
            small = *stored;
        } else {
            // Keeps the proportions: 400 x 300 at side 48 gives 48 x 36. A very flat image can
            // round down to height 0, as 1000 x 10 does at side 32, and is then skipped through
            // isEmpty().
            const QSize target(side, int(qint64(side) * big->size.height() / big->size.width()));
            const QImage image = QImage::fromData(big->data, "PNG");
            if (image.isNull() || target.isEmpty())
                continue;
            const QImage scaled = image.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            // Encodes straight into small.data, so nothing has to be copied afterwards.
            QBuffer buffer(&small.data);
            if (scaled.isNull() || !buffer.open(QIODevice::WriteOnly) || !scaled.save(&buffer, "PNG"))
                continue;
            small.size = scaled.size();
        }
        // Ids are taken when both images are ready, so a skipped download uses none.
        const qint64 smallId = nextPreviewId.fetch_add(1);
        const qint64 largeId = nextPreviewId.fetch_add(1);
        into.previewImages.append({smallId, AbstractItemPreview{small.data, png, small.size}});
        into.previewImages.append({largeId, AbstractItemPreview{big->data, png, big->size}});
        AbstractDownloadPreviewsInfo info;
        info.smallPreviewId = smallId;
        info.largePreviewId = largeId;
        info.flags = 0;
        into.downloadPreviews.append({it.value(), info});
    }
}

QStringList Vlt5CompanionCollector::mergedRecentFolders(const QStringList& imported, const QStringList& current)
{
    // Example: imported /a, /b and current /b, /c give /a, /b, /c. Repeats within either list are
    // kept, because current entries are compared with the imported list alone.
    QStringList merged = imported;
    for (const QString& folder : current) {
        const bool replaced = std::any_of(imported.cbegin(), imported.cend(), [&](const QString& i) {
            return i == folder;
        });
        if (!replaced)
            merged.append(folder);
    }
    return merged;
}
