/*
 * Caches one helper per tag id and keeps the cache in step with the tags manager. Helpers are made
 * on first request, dropped when their tag is removed, and moved to the new tag object or dropped
 * after a reset. QML can therefore hold a helper across resets for as long as the tag's id exists.
 */
#include "tags/abstractuidownloadstagsmanagerhelper.h"

#include "tags/abstractuidownloadstagmanager.h"
#include "tags/abstractuidownloadstagmanagerhelper.h"
#include "tags/abstractuidownloadstagsmanager.h"

#include <QPointer>
#include <utility>

AbstractUiDownloadsTagsManagerHelper::AbstractUiDownloadsTagsManagerHelper(
    QSharedPointer<AbstractUiDownloadsTagsManager> tagsManager,
    QSharedPointer<AbstractUiDownloadsTracker> downloadsTracker, QObject* parent)
    : QObject(parent), m_tagsManager(std::move(tagsManager)), m_downloadsTracker(std::move(downloadsTracker))
{
    using Self = AbstractUiDownloadsTagsManagerHelper;
    connect(m_tagsManager.data(), &AbstractUiDownloadsTagsManager::tagRemoved, this, &Self::onTagRemoved);
    connect(m_tagsManager.data(), &AbstractUiDownloadsTagsManager::wasReset, this, &Self::onTagsWasReset);
}

AbstractUiDownloadsTagsManagerHelper::~AbstractUiDownloadsTagsManagerHelper() = default;

AbstractUiDownloadsTagManagerHelper* AbstractUiDownloadsTagsManagerHelper::tagHelper(int id)
{
    // A missing key gives a null pointer, so one lookup is enough.
    if (AbstractUiDownloadsTagManagerHelper* cached = m_helpers.value(id))
        return cached;
    AbstractUiDownloadsTagManager* tag = m_tagsManager->tag(id);
    if (!tag)
        return nullptr;
    // Being a child of this object, the helper is deleted along with it at the latest.
    auto* helper =
        new AbstractUiDownloadsTagManagerHelper(QPointer<AbstractUiDownloadsTagManager>(tag), m_downloadsTracker, this);
    m_helpers.insert(id, helper);
    return helper;
}

void AbstractUiDownloadsTagsManagerHelper::onTagRemoved(int id)
{
    // The tag may never have been asked for, in which case take() gives null. Deletion is deferred
    // because the helper may still be in use further up the call stack.
    if (AbstractUiDownloadsTagManagerHelper* helper = m_helpers.take(id))
        helper->deleteLater();
}

void AbstractUiDownloadsTagsManagerHelper::onTagsWasReset()
{
    // A reset may replace every tag object: a helper left on the old one
    // would point at a deleted object and never change again.
    for (auto it = m_helpers.begin(); it != m_helpers.end();) {
        if (AbstractUiDownloadsTagManager* tag = m_tagsManager->tag(it.key())) {
            it.value()->setTag(tag);
            ++it;
        } else {
            it.value()->deleteLater();
            // erase() returns the next entry, so the iterator advances just once on either branch.
            it = m_helpers.erase(it);
        }
    }
}
