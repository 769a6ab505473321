/*
 * Writes selected downloads to an exchange file, a URL list or a CSV table, and reads exchange
 * files back in. An export copies the records under the infos keeper's read lock and writes the
 * file after releasing it. The exchange file nests children inside their parent's entry; the other
 * two formats are flat. An import checks the header fields, parses the entries into lists, gives
 * each kept download a new id from the shared counter and hands the batch to the keeper in one
 * add.
 */
#include "appdownloadsexportimport.h"

#include "appvarianthashfile.h"
#include "data/qt/keyvaluekey.h"
#include "inet/qt/download/abstractdownloadfilenames.h"
#include "inet/qt/download/abstractdownloadlinkpassword.h"
#include "inet/qt/download/abstractdownloadpersistentinfokeyvalue.h"
#include "inet/qt/download/abstractdownloadpreviewsinfo.h"
#include "inet/qt/download/abstractdownloadsui.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/services/abstractdownloadspreviewsinfoskeeper.h"
#include "inet/qt/download/services/downloadsuuidsmanager.h"
#include "qt/misc/portablepathsmapper.h"
#include "qt/preview/abstractitempreviewkeyvalue.h"
#include "qt/preview/abstractitemspreviewskeeper.h"
#include "qtapplogstream.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSize>
#include <QStringList>
#include <algorithm>

namespace {

using keyvalue::k;

// Top-level entries are at depth 0, so depths 0 to 32 are read and anything nested deeper is
// dropped. This bounds the recursion of parseEntries, whatever the file holds.
constexpr int MaxImportNesting = 32;

bool isFinishedFinal(const AbstractDownloadPersistentInfo& info)
{
    return info.isFinishedFinalDownload();
}

// The exchange file names the image size as a QSize.
QVariantHash exportedImage(const AbstractItemPreview& preview)
{
    QVariantHash hash = toVariantHash(preview);
    hash.insert(k("imageSize"), preview.size);
    return hash;
}

// RFC 4180: every cell quoted, inner quotes doubled, so paths with quotes,
// commas or line feeds stay one cell.
QByteArray csvCell(const QString& text)
{
    QString cell = text;
    cell.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return '"' + cell.toUtf8() + '"';
}

QByteArray csvRow(const QStringList& cells)
{
    QByteArray row;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        if (i > 0)
            row += ',';
        row += csvCell(cells[i]);
    }
    row += '\n';
    return row;
}

// Segments are compared whole: "/a/../b" is refused for its "..", while "/a/..b" has no such
// segment.
bool isAbsoluteCleanPath(const QString& path)
{
    if (path.isEmpty() || path.contains(QChar(0)) || !QDir::isAbsolutePath(path))
        return false;
    return !path.split(QLatin1Char('/')).contains(QStringLiteral(".."));
}

} // namespace

AppDownloadsExportImport::AppDownloadsExportImport(QSharedPointer<IdCounter> nextDownloadId,
                                                   QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper,
                                                   QSharedPointer<DownloadsUuidsManager> uuidsManager,
                                                   QSharedPointer<AbstractDownloadsPreviewsInfosKeeper> previewsInfosKeeper,
                                                   QSharedPointer<AbstractItemsPreviewsKeeper> itemsPreviewsKeeper,
                                                   QSharedPointer<const PortablePathsMapper> pathsMapper, QObject* parent)
    : QObject(parent),
      m_nextDownloadId(std::move(nextDownloadId)),
      m_infosKeeper(std::move(infosKeeper)),
      m_uuidsManager(std::move(uuidsManager)),
      m_previewsInfosKeeper(std::move(previewsInfosKeeper)),
      m_itemsPreviewsKeeper(std::move(itemsPreviewsKeeper)),
      m_pathsMapper(std::move(pathsMapper))
{
}

AppDownloadsExportImport::~AppDownloadsExportImport() = default;

// The caller holds the keeper's read lock. Unknown ids are passed over and a repeated id is taken
// once. With sameParentFilter a given list is narrowed to siblings and an empty one to top-level
// downloads, since children reach the exchange file through their parents' entries.
QList<qint64> AppDownloadsExportImport::selectNoLock(const QList<qint64>& ids, bool finishedOnly,
                                                     bool createdByFilter, bool sameParentFilter) const
{
    auto passes = [&](const AbstractDownloadPersistentInfo& info, qint64 parent) {
        return (!finishedOnly || isFinishedFinal(info)) && (!createdByFilter || info.createdBy == 1) &&
               (!sameParentFilter || info.parentDownloadId == parent);
    };
    QList<qint64> result;
    if (!ids.isEmpty()) {
        QSet<qint64> taken;
        bool parentFixed = false;
        qint64 parent = -1;
        for (qint64 id : ids) {
            const auto ref = m_infosKeeper->infoRefNoLock(id);
            if (ref.isNull() || taken.contains(id))
                continue;
            // The first id the keeper knows fixes the parent, even if that download fails another
            // filter. Ids 4, 9, 5 with parents -1, 4, -1 leave 4 and 5 when the other filters pass
            // them.
            if (!parentFixed) {
                parent = ref.info()->parentDownloadId;
                parentFixed = true;
            }
            if (passes(*ref.info(), parent)) {
                result.append(id);
                taken.insert(id);
            }
        }
    } else {
        const auto refs = m_infosKeeper->infosRefsNoLock();
        for (auto it = refs.cbegin(); it != refs.cend(); ++it) {
            if (!it->isNull() && passes(*it->info(), -1))
                result.append(it.key());
        }
    }
    sortByOrderNoLock(result);
    return result;
}

// Sorts by stored order, then by id, so equal orders still give one fixed sequence: ids 7, 5, 9
// with orders 2, 2, 1 become 9, 5, 7. An unknown id counts as order -1.
void AppDownloadsExportImport::sortByOrderNoLock(QList<qint64>& ids) const
{
    QHash<qint64, qint64> orders;
    for (qint64 id : ids) {
        const auto ref = m_infosKeeper->infoRefNoLock(id);
        orders.insert(id, ref.isNull() ? -1 : ref.info()->order);
    }
    std::stable_sort(ids.begin(), ids.end(), [&](qint64 a, qint64 b) {
        const qint64 oa = orders.value(a), ob = orders.value(b);
        return oa != ob ? oa < ob : a < b;
    });
}

// An empty hash means there is nothing to write. Once the record names a preview id, the entry has
// at least its flags, even if the images turn out empty.
QVariantHash AppDownloadsExportImport::previewEntry(qint64 id) const
{
    if (!m_previewsInfosKeeper || !m_itemsPreviewsKeeper || !m_previewsInfosKeeper->contains(id))
        return {};
    const AbstractDownloadPreviewsInfo record = m_previewsInfosKeeper->info(id);
    if (record.smallPreviewId < 0 && record.largePreviewId < 0)
        return {};
    QVariantHash entry;
    bool largeWritten = false;
    if (record.largePreviewId >= 0) {
        const AbstractItemPreview large = m_itemsPreviewsKeeper->preview(record.largePreviewId);
        if (!large.isEmpty()) {
            entry.insert(k("large"), exportedImage(large));
            largeWritten = true;
        }
    }
    if (record.smallPreviewId >= 0) {
        if (record.smallPreviewId == record.largePreviewId) {
            // The key with an invalid value says that the small image is the large one, so the
            // image is written once. parseEntries tells this from a missing key, which is what
            // remains when no large image was written.
            if (largeWritten)
                entry.insert(k("small"), QVariant());
        } else {
            const AbstractItemPreview small = m_itemsPreviewsKeeper->preview(record.smallPreviewId);
            if (!small.isEmpty())
                entry.insert(k("small"), exportedImage(small));
        }
    }
    entry.insert(k("flags"), uint(record.flags));
    return entry;
}

// Builds one entry with its children nested inside, under the caller's read lock. A download that
// is filtered out or unknown gives an empty hash; in a child list that stays as an element, and
// parseEntries skips it for having no info.
QVariantHash AppDownloadsExportImport::entryNoLock(qint64 id, bool finishedOnly, QSet<qint64>& visited) const
{
    const auto ref = m_infosKeeper->infoRefNoLock(id);
    // A child list that leads back to an ancestor is damage: it ends there.
    if (ref.isNull() || visited.contains(id))
        return {};
    const AbstractDownloadPersistentInfo& info = *ref.info();
    if (finishedOnly && !isFinishedFinal(info))
        return {};
    visited.insert(id);
    QVariantHash entry{{k("info"), toVariantHash(withoutLinkPasswords(info))}};
    const QVariantHash preview = previewEntry(id);
    if (!preview.isEmpty())
        entry.insert(k("preview"), preview);
    if (!info.rarelySet->childrenDownloadsIds.isEmpty()) {
        // A copy is sorted, because the record belongs to the keeper and only a read lock is held.
        QList<qint64> children = info.rarelySet->childrenDownloadsIds;
        sortByOrderNoLock(children);
        QVariantList childEntries;
        for (qint64 child : children)
            childEntries.append(entryNoLock(child, finishedOnly, visited));
        entry.insert(k("childDownloads"), childEntries);
    }
    // The set holds just the ancestors of the entry being built. Removing the id lets the same
    // download appear in another branch, while a loop from 3 to 8 to 3 still ends at the second 3.
    visited.remove(id);
    return entry;
}

AbstractError AppDownloadsExportImport::exportDownloads(const QList<qint64>& ids, bool finishedOnly,
                                                        const QString& file)
{
    QVariantHash contents{
        {k("FileContents"), QStringLiteral("downloads")},
        {k("FormatVersion"), FormatVersion},
        {k("FormatName"), QStringLiteral("QVariantHash")},
    };
    QVariantList entries;
    {
        const auto lock = m_infosKeeper->readLock();
        const QList<qint64> selected = selectNoLock(ids, finishedOnly, true, true);
        QSet<qint64> visited;
        for (qint64 id : selected)
            entries.append(entryNoLock(id, finishedOnly, visited));
    }
    // An empty selection still writes the key: the import refuses a file without it, but takes an
    // invalid value as an empty list and adds nothing.
    contents.insert(k("downloads"), entries.isEmpty() ? QVariant() : QVariant(entries));
    return AppVariantHashFile::write(file, contents);
}

QList<AbstractDownloadPersistentInfo> AppDownloadsExportImport::copyOfSelected(const QList<qint64>& ids,
                                                                            bool finishedOnly) const
{
    // Copied under the lock, written after it: a slow disk must not stall the engine.
    QList<AbstractDownloadPersistentInfo> records;
    const auto lock = m_infosKeeper->readLock();
    for (qint64 id : selectNoLock(ids, finishedOnly, true, false)) {
        const auto ref = m_infosKeeper->infoRefNoLock(id);
        if (!ref.isNull())
            records.append(withoutLinkPasswords(*ref.info()));
    }
    return records;
}

AbstractDownloadPersistentInfo AppDownloadsExportImport::withoutLinkPasswords(const AbstractDownloadPersistentInfo& info)
{
    // The records' own are out of their URLs already; one added otherwise is written so too.
    AbstractDownloadPersistentInfo copy = info;
    AbstractDownloadLinkPassword::moveOutOfUrls(copy);
    return copy;
}

// Writes one line a download, however many files it has. FullyEncoded percent-encodes spaces and
// characters outside ASCII.
AbstractError AppDownloadsExportImport::exportDownloadsAsListOfUrls(const QList<qint64>& ids, bool finishedOnly,
                                                                    const QString& file)
{
    QByteArray text;
    for (const AbstractDownloadPersistentInfo& info : copyOfSelected(ids, finishedOnly)) {
        text += info.source.url.toString(QUrl::FullyEncoded).toUtf8();
        text += '\n';
    }
    return AppVariantHashFile::saveWhole(file, text);
}

// Writes a header, then one row a file: two files give two rows with the same date and URLs. A
// download without a file list gets a single row with its destination path. A zero mask is refused
// before anything is written.
AbstractError AppDownloadsExportImport::exportDownloadsToCsv(const QList<qint64>& ids, int fields,
                                                             bool finishedOnly, const QString& file)
{
    using namespace AbstractDownloadsUi;
    if (fields == 0)
        return genericError(7, OMX_SOURCE);
    // The columns' fixed order, whatever the order of the bits.
    static const QList<std::pair<int, const char*>> columns = {
        {ExportFile, "File"}, {ExportSize, "Size"}, {ExportDate, "Date"},
        {ExportUrl, "Url"},   {ExportWebPageUrl, "WebPageUrl"},
    };
    QStringList header;
    // Header and rows walk the same table, which keeps the cells under their names: a mask of
    // ExportUrl and ExportFile gives File, then Url.
    for (const auto& [bit, name] : columns) {
        if (fields & bit)
            header.append(QString::fromLatin1(name));
    }
    QByteArray text = csvRow(header);
    for (const AbstractDownloadPersistentInfo& info : copyOfSelected(ids, finishedOnly)) {
        auto row = [&](const QString& path, qint64 size) {
            QStringList cells;
            for (const auto& [bit, name] : columns) {
                if (!(fields & bit))
                    continue;
                switch (bit) {
                case ExportFile: cells.append(path); break;
                case ExportSize: cells.append(QString::number(size)); break;
                case ExportDate: cells.append(info.creationTime.toLocalTime().toString(Qt::TextDate)); break;
                case ExportUrl: cells.append(info.source.url.toString(QUrl::FullyEncoded)); break;
                default: cells.append(info.source.webPageUrl.toString(QUrl::FullyEncoded)); break;
                }
            }
            text += csvRow(cells);
        };
        if (info.files.isEmpty())
            row(info.destination.path, info.totalSize(true, false, false));
        for (int i = 0; i < info.files.size(); ++i)
            row(info.filePath(i, true), info.files[i].size);
    }
    return AppVariantHashFile::saveWhole(file, text);
}

// A folder destination needs an absolute path; other types may leave it empty, but a path that is
// given meets the same test. One file that fails its check refuses the whole record.
bool AppDownloadsExportImport::hasSafePaths(const AbstractDownloadPersistentInfo& info)
{
    const QString& folder = info.destination.path;
    if (info.destination.type == DdtFolder ? !isAbsoluteCleanPath(folder)
                                           : !folder.isEmpty() && !isAbsoluteCleanPath(folder))
        return false;
    for (const auto& file : info.files) {
        if (!AbstractDownloadFileNames::isSafeRelativePath(file.path))
            return false;
        if (!file.tmpPath.isEmpty() && !AbstractDownloadFileNames::isSafeRelativePath(file.tmpPath))
            return false;
    }
    return true;
}

// Child ids in the file follow the numbering of the installation that wrote it, so they are
// dropped here and parseEntries fills in the new ones. Using the id as order keeps the batch in
// file order. Setting the parent id is left to the caller.
qint64 AppDownloadsExportImport::giveNewId(AbstractDownloadPersistentInfo& info)
{
    // Atomic: downloads the engine adds meanwhile never get the same id.
    const qint64 id = m_nextDownloadId->fetch_add(1);
    info.order = id;
    info.rarelySet.edit().childrenDownloadsIds.clear();
    return id;
}

// Changes the record in place and tells whether to keep it. The path is mapped first, so that
// hasSafePaths judges the path to be stored and not its portable form.
bool AppDownloadsExportImport::prepareImported(AbstractDownloadPersistentInfo& info) const
{
    if (m_pathsMapper)
        info.destination.path = m_pathsMapper->mapFromPortable(info.destination.path);
    // A list written by another program, or before passwords left the links.
    AbstractDownloadLinkPassword::moveOutOfUrls(info);
    return hasSafePaths(info);
}

AbstractError AppDownloadsExportImport::importDownloads(const QString& file)
{
    QVariantHash contents;
    const AbstractError readError = AppVariantHashFile::read(file, &contents);
    if (readError.isError())
        return readError;
    if (contents.value(k("FileContents")) != QVariant(QStringLiteral("downloads")) ||
        contents.value(k("FormatName")) != QVariant(QStringLiteral("QVariantHash")))
        return genericError(8, OMX_SOURCE);
    // Any value other than 1 is read in the version 2 layout; a missing or non-numeric one counts
    // as 0 and goes there too.
    if (contents.value(k("FormatVersion")).toInt() == 1)
        return importVersion1(contents);
    return importVersion2(contents);
}

// Reads the flat layout, where each item is itself the info hash, without previews or nesting. An
// item that is refused does not stop the rest.
AbstractError AppDownloadsExportImport::importVersion1(const QVariantHash& file)
{
    if (!file.contains(k("downloads")))
        return genericError(2, OMX_SOURCE);
    QList<qint64> ids;
    QList<AbstractDownloadPersistentInfo> infos;
    QSet<QUuid> seen;
    const QVariantList items = file.value(k("downloads")).toList();
    for (const QVariant& item : items) {
        if (item.metaType().id() != QMetaType::QVariantHash && item.metaType().id() != QMetaType::QVariantMap)
            continue;
        AbstractDownloadPersistentInfo info = persistentInfoFromVariantHash(item.toHash());
        if (!prepareImported(info))
            continue;
        // Old files are imported whole each time: a repeated GUID is replaced, never shared.
        if (info.uuid.isNull() || seen.contains(info.uuid) || (m_uuidsManager && m_uuidsManager->hasUuid(info.uuid)))
            info.uuid = QUuid::createUuid();
        seen.insert(info.uuid);
        const qint64 id = giveNewId(info);
        info.parentDownloadId = -1;
        ids.append(id);
        infos.append(info);
    }
    if (!ids.isEmpty())
        m_infosKeeper->add(ids, infos);
    return AbstractError();
}

AbstractError AppDownloadsExportImport::importVersion2(const QVariantHash& file)
{
    if (!file.contains(k("downloads")))
        return genericError(2, OMX_SOURCE);
    ParsedDownloads parsed;
    parseEntries(file.value(k("downloads")).toList(), -1, parsed, 0);
    if (!parsed.ids.isEmpty()) {
        // Previews go in first, so no download of this batch is in the infos keeper before its
        // previews are stored.
        storePreviews(parsed);
        m_infosKeeper->add(parsed.ids, parsed.infos);
    }
    return AbstractError();
}

// Appends each accepted entry and then its children, one index serving ids, infos and previews
// alike. The parent is passed as an index because appending can move a list's elements. With the
// counter at 100, A with child B gives A id 100 at index 0 and B id 101 at index 1; B's parent is
// 100 and A's child list holds 101.
void AppDownloadsExportImport::parseEntries(const QVariantList& items, int parentIndex, ParsedDownloads& parsed,
                                            int depth)
{
    if (depth > MaxImportNesting)
        return;
    for (const QVariant& item : items) {
        const QVariantHash entry = item.toHash();
        const QVariant infoValue = entry.value(k("info"));
        if (infoValue.metaType().id() != QMetaType::QVariantHash && infoValue.metaType().id() != QMetaType::QVariantMap)
            continue;
        AbstractDownloadPersistentInfo info = persistentInfoFromVariantHash(infoValue.toHash());
        // Skipping an entry skips its children as well, because the recursion comes at the end of
        // the loop body.
        if (!prepareImported(info))
            continue;
        // Unlike in importVersion1, a known uuid drops the entry instead of getting replaced, so a
        // file imported twice does not add these downloads again while m_uuidsManager knows them.
        if (info.uuid.isNull())
            info.uuid = QUuid::createUuid();
        else if (parsed.seenUuids.contains(info.uuid) || (m_uuidsManager && m_uuidsManager->hasUuid(info.uuid)))
            continue; // the download exists already, or the file repeats it
        parsed.seenUuids.insert(info.uuid);

        const qint64 id = giveNewId(info);
        if (parentIndex < 0) {
            info.parentDownloadId = -1;
        } else {
            info.parentDownloadId = parsed.ids.at(parentIndex);
            parsed.infos[parentIndex].rarelySet.edit().childrenDownloadsIds.append(id);
        }
        ParsedPreview preview;
        if (entry.contains(k("preview"))) {
            const QVariantHash map = entry.value(k("preview")).toHash();
            if (map.contains(k("large")))
                preview.large = itemPreviewFromVariantHash(map.value(k("large")).toHash());
            if (map.contains(k("small"))) {
                const QVariant small = map.value(k("small"));
                if (small.isValid())
                    preview.small = itemPreviewFromVariantHash(small.toHash());
                else
                    preview.smallIsLarge = true;
            }
            preview.flags = map.value(k("flags")).toInt();
        }
        parsed.ids.append(id);
        parsed.infos.append(info);
        parsed.previews.append(preview);

        // The record must be in the lists by now, as its index becomes the children's parentIndex.
        if (entry.contains(k("childDownloads")))
            parseEntries(entry.value(k("childDownloads")).toList(), int(parsed.ids.size() - 1), parsed, depth + 1);
    }
}

// Gives the images new preview ids, as the file carries images and not ids. When the small preview
// is the large one, both fields get one id, which previewEntry turns back into the invalid small
// value.
void AppDownloadsExportImport::storePreviews(const ParsedDownloads& parsed)
{
    if (!m_previewsInfosKeeper || !m_itemsPreviewsKeeper)
        return;
    for (qsizetype i = 0; i < parsed.ids.size(); ++i) {
        const ParsedPreview& preview = parsed.previews.at(i);
        // A small preview that refers to an empty large one counts as none, so whenever
        // smallIsLarge is set below there is a large id to copy.
        const bool hasSmall = !preview.small.isEmpty() || (preview.smallIsLarge && !preview.large.isEmpty());
        if (preview.large.isEmpty() && !hasSmall)
            continue;
        AbstractDownloadPreviewsInfo record;
        record.flags = preview.flags;
        if (!preview.large.isEmpty()) {
            record.largePreviewId = m_itemsPreviewsKeeper->newPreviewId();
            m_itemsPreviewsKeeper->setPreview(record.largePreviewId, preview.large);
        }
        if (preview.smallIsLarge) {
            record.smallPreviewId = record.largePreviewId;
        } else if (!preview.small.isEmpty()) {
            record.smallPreviewId = m_itemsPreviewsKeeper->newPreviewId();
            m_itemsPreviewsKeeper->setPreview(record.smallPreviewId, preview.small);
        }
        m_previewsInfosKeeper->setInfo(parsed.ids.at(i), record);
    }
}
