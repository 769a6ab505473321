/*
 * Keeps tag objects by id and, apart from them, a map from download id to tag ids.
 * changeDownloadsTag writes both the map and the tag object's own list, while removeTag and
 * resetAll leave the map as it is.
 */
#include "faketagsmanager.h"

#include <algorithm>

void FakeTagsManager::addTag(int tagId, QString name, QColor color)
{
    Q_UNUSED(color);
    auto* tag = new FakeTagManager(tagId, this);
    tag->tagName = name;
    m_tags.insert(tagId, tag);
    emit tagAdded(tagId);
}

void FakeTagsManager::removeTag(int tagId)
{
    // The entry is gone before the signal, so a slot that asks for this tag already gets null.
    if (FakeTagManager* tag = m_tags.take(tagId)) {
        delete tag;
        emit tagRemoved(tagId);
    }
}

QList<int> FakeTagsManager::downloadTags(qlonglong downloadId) const
{
    QList<int> result = tagsOf.value(downloadId).values();
    std::sort(result.begin(), result.end());
    return result;
}

void FakeTagsManager::changeDownloadsTag(QList<double> downloadsIds, int tagId, bool setTag)
{
    FakeTagManager* tag = m_tags.value(tagId);
    QList<double> changed;
    for (double d : downloadsIds) {
        const qint64 id = qint64(d);
        QSet<int>& tags = tagsOf[id];
        // Skips downloads already in the wanted state: if only 7 has the tag, setting it on {7, 8}
        // reports just {8}.
        if (setTag == tags.contains(tagId))
            continue;
        if (setTag)
            tags.insert(tagId);
        else
            tags.remove(tagId);
        if (tag) {
            if (setTag)
                tag->ids.append(d);
            else
                tag->ids.removeAll(d);
        }
        changed.append(d);
    }
    std::sort(changed.begin(), changed.end());
    if (tag && !changed.isEmpty())
        emit tag->downloadsIdsChanged();
    if (!changed.isEmpty())
        emit downloadsTagsChanged(changed);
}

void FakeTagsManager::resetAll(const QList<int>& keptIds)
{
    QHash<int, FakeTagManager*> fresh;
    for (int id : keptIds) {
        auto* tag = new FakeTagManager(id, this);
        if (FakeTagManager* old = m_tags.value(id)) {
            tag->ids = old->ids;
            tag->tagName = old->tagName;
        }
        fresh.insert(id, tag);
    }
    // The loop above still reads the old objects, so they can be deleted only now.
    qDeleteAll(m_tags);
    m_tags = fresh;
    emit wasReset();
}
