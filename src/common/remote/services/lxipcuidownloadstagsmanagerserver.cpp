/*
 * Keeps a peer's copy of the download tags in step with two engine objects: m_tags, with the tags
 * and their assignment to downloads, and m_details, with each tag's default folder and extensions.
 * Requests in processLx go to those objects, and apart from the answer to "acquireNextTagId" the
 * peer hears of the outcome through the signals connected in the constructor. On connect, and when
 * either object resets, resetClient sends everything in one message; the other slots send single
 * changes.
 */
#include "lxipcuidownloadstagsmanagerserver.h"

#include "inet/qt/download/abstractdownloadstagsmanager.h"
#include "inet/qt/download/downloadrecordskeyvalue.h"
#include "inet/qt/download/manager/downloadstagsdetailskeeper.h"
#include "qt/misc/qttaginfokeyvalue.h"

LxIpcUiDownloadsTagsManagerServer::LxIpcUiDownloadsTagsManagerServer(
    QSharedPointer<AbstractDownloadsTagsManager> tags, QSharedPointer<DownloadsTagsDetailsKeeper> details,
    QObject* parent)
    : QtAbstractLxIpcPart(parent), m_tags(std::move(tags)), m_details(std::move(details))
{
    using Self = LxIpcUiDownloadsTagsManagerServer;
    // Both objects must be set, since the slots and processLx use them unchecked.
    auto* t = m_tags.data();
    connect(t, &AbstractDownloadsTagsManager::reseted, this, &Self::resetClient);
    connect(t, &AbstractDownloadsTagsManager::downloadsIdsWithTagChanged, this, &Self::onDownloadsIdsWithTagChanged);
    connect(t, &AbstractDownloadsTagsManager::downloadsTagsChanged, this, &Self::onDownloadsTagsChanged);
    connect(t, &QtAbstractTagsManager::tagAdded, this, &Self::onTagAdded);
    connect(t, &QtAbstractTagsManager::tagChanged, this, &Self::onTagChanged);
    connect(t, &QtAbstractTagsManager::tagRemoved, this, &Self::onTagRemoved);
    auto* d = m_details.data();
    connect(d, &DownloadsTagsDetailsKeeper::wasReset, this, &Self::onTagsDetailsWasReset);
    connect(d, &DownloadsTagsDetailsKeeper::changed, this, &Self::onTagDetailsChanged);
    connect(d, &DownloadsTagsDetailsKeeper::removed, this, &Self::onTagDetailsRemoved);
}

void LxIpcUiDownloadsTagsManagerServer::processLx(QVariantHash hash)
{
    const QString reason = hash.value(QStringLiteral("reason")).toString();
    // This is a tag id in the branches that use it, and 0 when the message has none.
    const int id = hash.value(QStringLiteral("id")).toInt();
    // The one request answered directly. The engine hands out the number, while "addTag" expects
    // the message to bring its id along.
    if (reason == QLatin1String("acquireNextTagId")) {
        auto answer = message(QStringLiteral("nextTagId"));
        answer.insert(QStringLiteral("id"), m_tags->acquireNextTagId());
        emit sendLx(answer);
    } else if (reason == QLatin1String("addTag")) {
        m_tags->addTag(id, tagInfoFromVariantHash(hash.value(QStringLiteral("tag")).toHash()));
    } else if (reason == QLatin1String("changeTagName")) {
        // changeTag takes a whole tag, so the current one is read first and one field replaced;
        // otherwise the color would be lost. A tag "a" with color "red", renamed to "b", is
        // written back as "b" and still "red".
        QtTagInfo tag = m_tags->tag(id);
        tag.name = hash.value(QStringLiteral("tagName")).toString();
        m_tags->changeTag(id, tag);
    } else if (reason == QLatin1String("changeTagColor")) {
        // The same read and write back, this time to keep the name.
        QtTagInfo tag = m_tags->tag(id);
        tag.color = hash.value(QStringLiteral("color")).toString();
        m_tags->changeTag(id, tag);
    } else if (reason == QLatin1String("changeTag")) {
        m_tags->changeTag(id, tagInfoFromVariantHash(hash.value(QStringLiteral("tag")).toHash()));
    } else if (reason == QLatin1String("removeTag")) {
        m_tags->removeTag(id);
    } else if (reason == QLatin1String("setDefaultExtensions")) {
        // setDetails also takes a whole record: starting from the current one keeps the default
        // folder while the extensions change.
        DownloadsTagDetails details = m_details->details(id);
        details.defaultExtensions = hash.value(QStringLiteral("extensions")).toStringList();
        m_details->setDetails(id, details);
    } else if (reason == QLatin1String("setDefaultDownloadFolder")) {
        DownloadsTagDetails details = m_details->details(id);
        details.defaultDownloadFolder = hash.value(QStringLiteral("folder")).toString();
        m_details->setDetails(id, details);
    } else if (reason == QLatin1String("changeTagDetails")) {
        // The message brings the complete record, so nothing is read first.
        m_details->setDetails(id, tagDetailsFromVariant(hash.value(QStringLiteral("tagDetails"))));
    } else if (reason == QLatin1String("changeDownloadsTag")) {
        QList<qint64> ids;
        for (const QVariant& v : hash.value(QStringLiteral("downloadsIds")).toList())
            ids.append(v.toLongLong());
        // "setTag" picks between setting the tag and taking it off for the whole list; a missing
        // value reads as false.
        m_tags->changeDownloadsTag(ids, id, hash.value(QStringLiteral("setTag")).toBool());
    }
}

void LxIpcUiDownloadsTagsManagerServer::onConnectChanged(bool connected)
{
    QtAbstractLxIpcPart::onConnectChanged(connected);
    // The flag must be set before resetClient is called, which returns at once while it is false.
    m_connected = connected;
    if (connected)
        resetClient();
}

QVariantList LxIpcUiDownloadsTagsManagerServer::downloadsWithTag(int tagId) const
{
    QVariantList ids;
    for (qint64 id : m_tags->downloadsIdsWithTag(tagId))
        ids.append(qlonglong(id));
    return ids;
}

// A download without tags still gives an entry, with an empty list, so the peer can be told that
// its last tag is gone.
QVariantHash LxIpcUiDownloadsTagsManagerServer::downloadTagsEntry(qint64 downloadId, const QList<int>& tags) const
{
    QVariantList ids;
    for (int tag : tags)
        ids.append(qlonglong(tag));
    return {{QStringLiteral("id"), qlonglong(downloadId)}, {QStringLiteral("tags"), ids}};
}

void LxIpcUiDownloadsTagsManagerServer::resetClient()
{
    // Either object may reset while no peer is connected. Skipping the snapshot then loses
    // nothing, because the next connect builds a new one.
    if (!m_connected)
        return;
    QVariantList tags;
    QVariantList details;
    // Held in a local so that both iterators of the loop belong to the same container.
    const auto all = m_tags->tags();
    for (auto it = all.constBegin(); it != all.constEnd(); ++it) {
        tags.append(QVariantHash{{QStringLiteral("id"), it.key()},
                                 {QStringLiteral("tag"), toVariantHash(it.value())},
                                 {QStringLiteral("readOnly"), m_tags->isTagReadOnly(it.key())},
                                 {QStringLiteral("downloadsIds"), downloadsWithTag(it.key())}});
        // Filled in the same loop as the tags, so the two lists have equal length and order.
        details.append(toVariantHash(m_details->details(it.key())));
    }
    QVariantList downloads;
    // Assignments are sent in both directions. If tag 3 is on downloads 10 and 11, the entry of
    // tag 3 lists 10 and 11 above, and here 10 and 11 each get an entry that lists 3.
    const auto assignments = m_tags->downloadsTags();
    for (auto it = assignments.constBegin(); it != assignments.constEnd(); ++it)
        downloads.append(downloadTagsEntry(it.key(), it.value()));
    auto snapshot = message(QStringLiteral("reset"));
    snapshot.insert(QStringLiteral("tags"), tags);
    snapshot.insert(QStringLiteral("tagsDetails"), details);
    snapshot.insert(QStringLiteral("downloadsTags"), downloads);
    emit sendLx(snapshot);
}

void LxIpcUiDownloadsTagsManagerServer::onDownloadsIdsWithTagChanged(int tagId)
{
    // Sends the tag's full list of downloads, so the peer can replace its own instead of working
    // out a difference.
    auto event = message(QStringLiteral("downloadsIdsWithTagChanged"));
    event.insert(QStringLiteral("id"), tagId);
    event.insert(QStringLiteral("downloadsIds"), downloadsWithTag(tagId));
    emit sendLx(event);
}

void LxIpcUiDownloadsTagsManagerServer::onDownloadsTagsChanged(QList<qint64> downloadsIds)
{
    QVariantList entries;
    // The signal brings only download ids; the tags are read now, so the peer gets the state at
    // the time of sending.
    for (qint64 id : downloadsIds)
        entries.append(downloadTagsEntry(id, m_tags->downloadTags(id)));
    auto event = message(QStringLiteral("downloadsTagsChanged"));
    event.insert(QStringLiteral("downloadsTags"), entries);
    emit sendLx(event);
}

void LxIpcUiDownloadsTagsManagerServer::onTagAdded(int tagId)
{
    auto event = message(QStringLiteral("tagAdded"));
    event.insert(QStringLiteral("id"), tagId);
    event.insert(QStringLiteral("tag"), toVariantHash(m_tags->tag(tagId)));
    // The read-only mark goes out here and in the snapshot; onTagChanged does not repeat it.
    event.insert(QStringLiteral("readOnly"), m_tags->isTagReadOnly(tagId));
    emit sendLx(event);
}

void LxIpcUiDownloadsTagsManagerServer::onTagChanged(int tagId)
{
    auto event = message(QStringLiteral("tagChanged"));
    event.insert(QStringLiteral("id"), tagId);
    event.insert(QStringLiteral("tag"), toVariantHash(m_tags->tag(tagId)));
    emit sendLx(event);
}

void LxIpcUiDownloadsTagsManagerServer::onTagRemoved(int tagId)
{
    // The id is enough: nothing is read back from m_tags for a removed tag.
    auto event = message(QStringLiteral("tagRemoved"));
    event.insert(QStringLiteral("id"), tagId);
    emit sendLx(event);
}

void LxIpcUiDownloadsTagsManagerServer::onTagsDetailsWasReset()
{
    // Details have no reset message of their own, so the whole snapshot is sent again, tags
    // included.
    resetClient();
}

void LxIpcUiDownloadsTagsManagerServer::onTagDetailsChanged(int tagId)
{
    auto event = message(QStringLiteral("tagDetailsChanged"));
    event.insert(QStringLiteral("id"), tagId);
    event.insert(QStringLiteral("tagDetails"), toVariantHash(m_details->details(tagId)));
    emit sendLx(event);
}

void LxIpcUiDownloadsTagsManagerServer::onTagDetailsRemoved(int tagId)
{
    // Details can go while their tag stays. The peer then gets a change with what details() now
    // returns for that tag. If the tag is gone too, nothing is sent from here, as onTagRemoved
    // reports it.
    if (m_tags->hasTag(tagId))
        onTagDetailsChanged(tagId);
}
