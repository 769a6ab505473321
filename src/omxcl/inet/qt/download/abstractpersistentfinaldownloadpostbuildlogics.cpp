/*
 * Applies automatic tags and folders to downloads between their build and their final add. Marking
 * a download creates its entry, and the finished build fills that entry and runs the tag and
 * folder logic for the first time. While the entry lives, each change of the selected version runs
 * the logic again. The entry ends once the download is both built and no longer marked as new,
 * which hands the tag to the tags manager, or when the add is aborted. Build and add may come in
 * either order.
 */
#include "inet/qt/download/abstractpersistentfinaldownloadpostbuildlogics.h"

#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/abstractdownloadpersistentinfotuner.h"
#include "inet/qt/download/abstractdownloadresourceversionselector.h"
#include "inet/qt/download/abstractdownloadstagsmanager.h"
#include "inet/qt/download/abstractfinaldownloadbuilder.h"
#include "inet/qt/download/downloadfoldermacros.h"
#include "inet/qt/download/manager/downloadstagsdetailskeeper.h"
#include "qtapplogstream.h"

#include <algorithm>

AbstractPersistentFinalDownloadPostBuildLogics::AbstractPersistentFinalDownloadPostBuildLogics(
    QSharedPointer<AbstractFinalDownloadBuilder> builder, QSharedPointer<AbstractDownloadsTagsManager> tagsManager,
    QSharedPointer<DownloadsTagsDetailsKeeper> tagsDetails, QSharedPointer<DownloadFolderMacros> folderMacros,
    QSharedPointer<AbstractDownloadPersistentInfoTuner> postBuildTuner, QObject* parent)
    : QObject(parent), m_builder(std::move(builder)), m_tagsManager(std::move(tagsManager)),
      m_tagsDetails(std::move(tagsDetails)), m_folderMacros(std::move(folderMacros)),
      m_postBuildTuner(std::move(postBuildTuner))
{
    connect(m_builder.data(), &AbstractFinalDownloadBuilder::finished, this,
            &AbstractPersistentFinalDownloadPostBuildLogics::onDownloadBuildFinished);
}

AbstractPersistentFinalDownloadPostBuildLogics::~AbstractPersistentFinalDownloadPostBuildLogics() = default;

void AbstractPersistentFinalDownloadPostBuildLogics::setNewDownloadMark(qint64 id)
{
    // operator[] creates the entry if there is none; its existence is what makes the finished
    // build be handled.
    m_entries[id].newDownloadMark = true;
}

void AbstractPersistentFinalDownloadPostBuildLogics::clearNewDownloadMark(qint64 id)
{
    // Creates an entry too, but an unmarked one, so it is finished as soon as the build ends
    // instead of waiting for an add.
    m_entries[id].newDownloadMark = false;
}

// An abort drops the entry without assigning a tag. An add before the build's end only clears the
// mark, and the build's end then finishes the entry; an add after it finishes the entry here.
void AbstractPersistentFinalDownloadPostBuildLogics::onNewDownloadAddedOrAborted(qint64 id, bool added)
{
    const auto it = m_entries.find(id);
    if (it == m_entries.end())
        return;
    if (!added) {
        forgetEntry(id);
        return;
    }
    it->newDownloadMark = false;
    if (it->built)
        finishEntry(id);
}

int AbstractPersistentFinalDownloadPostBuildLogics::automaticallyAssignedTagId(qint64 id) const
{
    return m_entries.value(id).automaticTagId;
}

void AbstractPersistentFinalDownloadPostBuildLogics::onDownloadBuildFinished(
    QSharedPointer<AbstractDownload> d, QSharedPointer<CreatingDownloadAccompanyingInfo> accInfo)
{
    // Looked up with contains() because operator[] below would create an entry for a download
    // nobody marked.
    if (!d || !m_entries.contains(d->id()))
        return;
    const qint64 id = d->id();
    PostBuildEntry& entry = m_entries[id];
    entry.built = true;
    entry.download = d;
    entry.accInfo = accInfo;
    if (const auto selector = d->resourceVersionSelector()) {
        // The change signal is handled without arguments, so this map leads from the sending
        // selector back to the download's id.
        m_selectors.insert(selector.data(), id);
        connect(selector.data(), &AbstractDownloadResourceVersionSelector::selectedVersionChanged, this,
                &AbstractPersistentFinalDownloadPostBuildLogics::onDownloadSelectedVersionChanged, Qt::UniqueConnection);
    }
    applyPostBuildLogics(id, true);
    // Looked up again, since applyPostBuildLogics() emits a signal and a slot connected to it may
    // have removed the entry.
    const auto it = m_entries.constFind(id);
    if (it != m_entries.cend() && !it->newDownloadMark)
        finishEntry(id);
}

void AbstractPersistentFinalDownloadPostBuildLogics::onDownloadSelectedVersionChanged()
{
    // Selectors of forgotten downloads are no longer in the map, so their signals end here.
    const auto it = m_selectors.constFind(sender());
    if (it != m_selectors.cend())
        applyPostBuildLogics(it.value(), false);
}

// Settles the base folder first, then the tag, then the folder that follows from the tag. On the
// initial run the base folder is the one the download was built with; later runs let the tuner
// choose it anew. savedFolder never takes the tag's folder, so it can be restored when the tag
// goes.
void AbstractPersistentFinalDownloadPostBuildLogics::applyPostBuildLogics(qint64 id, bool initial)
{
    const auto it = m_entries.find(id);
    if (it == m_entries.end() || !it->download)
        return;
    PostBuildEntry& entry = it.value();
    const QSharedPointer<AbstractDownload> d = entry.download;

    if (initial) {
        if (d->info().destination.type == DdtFolder)
            entry.savedFolder = d->info().destination.path;
    } else if (m_postBuildTuner) {
        AbstractDownloadPersistentInfo info = d->info();
        // The tuners see the folder from before the tag's.
        if (info.destination.type == DdtFolder && !entry.savedFolder.isEmpty())
            info.destination.path = entry.savedFolder;
        // The tuner works on a copy, which is stored back only when tune() returns true.
        if (m_postBuildTuner->tune(id, info, entry.accInfo)) {
            if (info.destination.type == DdtFolder)
                entry.savedFolder = info.destination.path;
            OMX_ASSERT(d->setInfo(info));
        }
    }

    const int newTag = automaticTagId(d->info());
    const bool changed = newTag != entry.automaticTagId;
    entry.automaticTagId = newTag;

    const AbstractDownloadPersistentInfo& info = d->info();
    // Only folder destinations of downloads without a parent are moved; a child keeps its folder
    // whatever its tag.
    if (info.destination.type == DdtFolder && info.parentDownloadId == -1) {
        QString folder;
        if (newTag == 0) {
            // Restores only in the run in which the tag went away. Without a tag before and after,
            // the current folder is left alone.
            if (changed && info.destination.path != entry.savedFolder)
                folder = entry.savedFolder;
        } else if (m_tagsDetails) {
            // A tag without a default folder leaves `folder` empty, so the destination stays as it
            // is.
            const QString tagFolder = m_tagsDetails->details(newTag).defaultDownloadFolder;
            if (!tagFolder.isEmpty() && m_folderMacros)
                folder = m_folderMacros->expand(tagFolder, info);
        }
        if (!folder.isEmpty()) {
            AbstractDownloadPersistentInfo moved;
            moved.destination.type = DdtFolder;
            moved.destination.path = folder;
            // The Destination mask limits the update to that field, so the otherwise default
            // record does not overwrite the rest.
            d->updateInfoFields(moved, AbstractDownloadPersistentInfo::Destination, BfumSet);
        }
    }
    // Emitted last, when the entry and the destination already match the new tag.
    if (changed)
        emit automaticallyAssignedTagIdChanged(id, newTag);
}

// Adds up sizes per extension and asks for a tag from the largest total down, so an extension
// without a tag gives way to the next one. With a.mkv of 700 bytes and two .srt files of 1 and 2
// bytes, mkv (700) is tried before srt (3).
int AbstractPersistentFinalDownloadPostBuildLogics::automaticTagId(const AbstractDownloadPersistentInfo& info) const
{
    if (info.files.isEmpty() || !m_tagsDetails)
        return 0;
    QHash<QString, qint64> totals;
    for (const AbstractDownloadFileInfo& file : info.files) {
        const qsizetype dot = file.path.lastIndexOf(QLatin1Char('.'));
        // A path without a dot, or with its only dot in front, counts under the empty extension.
        const QString extension = dot > 0 ? file.path.mid(dot + 1) : QString();
        // Negative sizes count as 0, so they cannot lower the total of the other files.
        totals[extension] += qMax<qint64>(file.size, 0);
    }
    QList<std::pair<qint64, QString>> bySize;
    for (auto it = totals.cbegin(); it != totals.cend(); ++it)
        bySize.append({it.value(), it.key()});
    std::sort(bySize.begin(), bySize.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [size, extension] : bySize) {
        Q_UNUSED(size);
        if (const int tag = m_tagsDetails->tagIdByFileExtension(extension))
            return tag;
    }
    return 0;
}

void AbstractPersistentFinalDownloadPostBuildLogics::finishEntry(qint64 id)
{
    // Read before forgetEntry() removes the entry. Tag 0 means no automatic tag, and the tags
    // manager is then not called.
    const int tag = m_entries.value(id).automaticTagId;
    if (tag != 0 && m_tagsManager)
        m_tagsManager->changeDownloadsTag({id}, tag, true);
    forgetEntry(id);
}

void AbstractPersistentFinalDownloadPostBuildLogics::forgetEntry(qint64 id)
{
    // The taken copy keeps the download alive while its selector is looked up. Entries not yet
    // built have no download and no selector to remove.
    const PostBuildEntry entry = m_entries.take(id);
    if (!entry.download)
        return;
    // The connection stays and is ignored from now on.
    if (const auto selector = entry.download->resourceVersionSelector())
        m_selectors.remove(selector.data());
}
