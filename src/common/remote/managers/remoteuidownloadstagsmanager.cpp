/*
 * Mirrors the engine's tags in two maps, one from tag id to tag object and one from download id to
 * its tag ids. Requests go out without touching the maps, which change when processServerResponse
 * gets a full snapshot, handled by reset, or a single change. The tag objects belong to this
 * manager and are deleted through the event loop, so listeners can still use a pointer while they
 * are being told.
 */
#include "remoteuidownloadstagsmanager.h"

#include <QSet>
#include <QThread>
#include <algorithm>

#include "app/qt/qtqobjectstracker.h"
#include "qtapplogstream.h"
#include "remoteeventids.h"
#include "remoteuidownloadstagmanager.h"

namespace {
constexpr const char* TagsOwner = "RemoteUiDownloadsTagsManager";

QList<double> downloadsIdsOf(const QVariant& list)
{
    QList<double> ids;
    for (qint64 id : readEventDownloadIds(list, TagsOwner))
        ids.append(double(id));
    return ids;
}

QList<int> tagIdsOf(const QVariant& list)
{
    QList<int> ids;
    for (const QVariant& v : list.toList()) {
        bool ok = false;
        // The flag keeps text that is no number from turning into tag 0.
        const int id = v.toInt(&ok);
        if (ok)
            ids.append(id);
    }
    // Ascending, as the downloads list's tag filter searches it.
    std::sort(ids.begin(), ids.end());
    // unique drops only equal neighbours and so relies on the sort: 5, 2, 5 becomes 2, 5, 5 and
    // then 2, 5.
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}
} // namespace

RemoteUiDownloadsTagsManager::RemoteUiDownloadsTagsManager(QObject* parent) : AbstractUiDownloadsTagsManager(parent) {}

AbstractUiDownloadsTagManager* RemoteUiDownloadsTagsManager::tag(int id) const
{
    return m_tags.value(id);
}

void RemoteUiDownloadsTagsManager::send(const QString& reason, QVariantHash keys)
{
    // Inserted after the caller's keys, these two replace entries of the same name, so a tag's own
    // name has to travel in a nested hash, as in addTag.
    keys.insert(QStringLiteral("name"), name());
    keys.insert(QStringLiteral("reason"), reason);
    emit sendRequestToServer(keys);
}

void RemoteUiDownloadsTagsManager::acquireNextTagId()
{
    send(QStringLiteral("acquireNextTagId"), {});
}

void RemoteUiDownloadsTagsManager::addTag(int tagId, QString name, QColor color)
{
    send(QStringLiteral("addTag"),
         {{QStringLiteral("id"), tagId},
          {QStringLiteral("tag"),
           QVariantHash{{QStringLiteral("name"), name}, {QStringLiteral("color"), color.name()}}}});
}

void RemoteUiDownloadsTagsManager::removeTag(int tagId)
{
    send(QStringLiteral("removeTag"), {{QStringLiteral("id"), tagId}});
}

void RemoteUiDownloadsTagsManager::changeDownloadsTag(QList<double> downloadsIds, int tagId, bool setTag)
{
    QVariantList ids;
    for (double id : downloadsIds)
        ids.append(qint64(id));
    send(QStringLiteral("changeDownloadsTag"),
         {{QStringLiteral("id"), tagId}, {QStringLiteral("downloadsIds"), ids}, {QStringLiteral("setTag"), setTag}});
}

RemoteUiDownloadsTagManager* RemoteUiDownloadsTagsManager::makeTag(int id, bool readOnly)
{
    // The object is owned by this manager but not yet in m_tags; the caller inserts it.
    auto* tag = trackQObject(new RemoteUiDownloadsTagManager(id, readOnly, this));
    connect(tag, &RemoteUiDownloadsTagManager::sendRequestToServer, this,
            &RemoteUiDownloadsTagsManager::sendRequestToServer);
    return tag;
}

void RemoteUiDownloadsTagsManager::reset(const QVariantHash& hash)
{
    // Starts as all known ids and loses each one the snapshot names. With tags 1 and 2 known and 2
    // and 3 sent, 2 is updated in place, 3 is made and 1 is left over.
    QSet<int> leftover(m_tags.keyBegin(), m_tags.keyEnd());
    const QVariantList tags = hash.value(QStringLiteral("tags")).toList();
    const QVariantList details = hash.value(QStringLiteral("tagsDetails")).toList();
    for (qsizetype i = 0; i < tags.size(); ++i) {
        const QVariantHash entry = tags.at(i).toHash();
        const int id = entry.value(QStringLiteral("id")).toInt();
        // A shorter details list gives the rest empty details.
        const QVariant tagDetails = i < details.size() ? details.at(i) : QVariant();
        RemoteUiDownloadsTagManager* tag = m_tags.value(id);
        if (tag) {
            leftover.remove(id);
        } else {
            tag = makeTag(id, entry.value(QStringLiteral("readOnly")).toBool());
            m_tags.insert(id, tag);
        }
        tag->takeTag(entry.value(QStringLiteral("tag")));
        tag->takeDetails(tagDetails);
        tag->takeDownloadsIds(downloadsIdsOf(entry.value(QStringLiteral("downloadsIds"))));
    }
    // Removed tags leave the map before wasReset and are deleted after it, so a listener sees the
    // new set while its old pointers still work.
    QList<RemoteUiDownloadsTagManager*> gone;
    for (int id : leftover)
        gone.append(m_tags.take(id));
    // Entries only overwrite, so downloads absent from the snapshot would keep their old tags
    // without this.
    m_downloadsTags.clear();
    takeDownloadsTags(hash.value(QStringLiteral("downloadsTags")), true);
    emit wasReset();
    for (auto* tag : gone)
        tag->deleteLater();
}

void RemoteUiDownloadsTagsManager::takeDownloadsTags(const QVariant& entries, bool replaceAll)
{
    QList<double> changed;
    int skipped = 0;
    for (const QVariant& element : entries.toList()) {
        const QVariantHash entry = element.toHash();
        qint64 id = 0;
        if (!readEventDownloadId(entry.value(QStringLiteral("id")), &id)) {
            ++skipped;
            continue;
        }
        const QList<int> tags = tagIdsOf(entry.value(QStringLiteral("tags")));
        // The list replaces the download's former tags. An empty one is kept as an entry in a
        // snapshot and erases the entry in an update; downloadTags gives an empty list both ways.
        if (!tags.isEmpty())
            m_downloadsTags.insert(id, tags);
        else if (replaceAll)
            m_downloadsTags.insert(id, {});
        else
            m_downloadsTags.remove(id);
        changed.append(double(id));
    }
    if (skipped > 0)
        OMX_LOG_DEFAULT << "[" << TagsOwner << "]: skipped " << skipped << " download entries without a download id";
    // reset announces a snapshot through wasReset instead.
    if (replaceAll)
        return;
    std::sort(changed.begin(), changed.end());
    emit downloadsTagsChanged(changed);
}

void RemoteUiDownloadsTagsManager::processServerResponse(const QVariantHash& hash)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "processServerResponse", Qt::QueuedConnection, Q_ARG(QVariantHash, hash));
        return;
    }
    const QString reason = hash.value(QStringLiteral("reason")).toString();
    const auto v = [&hash](const char* key) { return hash.value(QLatin1String(key)); };
    const int id = v("id").toInt();
    if (reason == QLatin1String("reset")) {
        reset(hash);
    } else if (reason == QLatin1String("nextTagId")) {
        emit nextTagId(id);
    } else if (reason == QLatin1String("tagAdded")) {
        // The tag is filled before it is stored and announced, so a tagAdded listener can read its
        // name. An object already held under the id is replaced, not updated.
        auto* tag = makeTag(id, v("readOnly").toBool());
        tag->takeTag(v("tag"));
        if (auto* old = m_tags.value(id))
            old->deleteLater();
        m_tags.insert(id, tag);
        emit tagAdded(id);
    } else if (reason == QLatin1String("downloadsTagsChanged")) {
        takeDownloadsTags(v("downloadsTags"), false);
    } else if (auto* tag = m_tags.value(id)) {
        // From here on the tag must be known: a message for an unknown id is dropped.
        if (reason == QLatin1String("tagChanged")) {
            tag->takeTag(v("tag"));
            emit tagChanged(id);
        } else if (reason == QLatin1String("tagRemoved")) {
            // Taken out first so that a tagRemoved listener no longer finds the id, while the
            // object itself lives until the event loop runs. m_downloadsTags is not changed here.
            m_tags.remove(id);
            emit tagRemoved(id);
            tag->deleteLater();
        } else if (reason == QLatin1String("tagDetailsChanged")) {
            tag->takeDetails(v("tagDetails"));
            emit tagChanged(id);
        } else if (reason == QLatin1String("downloadsIdsWithTagChanged")) {
            tag->takeDownloadsIds(downloadsIdsOf(v("downloadsIds")));
        }
    }
}
