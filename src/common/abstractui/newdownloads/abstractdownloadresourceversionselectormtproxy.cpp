/*
 * Mirrors a selector for readers in other threads: the constructor moves the object to the
 * selector's thread and copies the state there, setSelectedVersion passes requests to that thread,
 * and the selector's change signal refreshes the atomic index before being passed on.
 */
#include "abstractdownloadresourceversionselectormtproxy.h"

#include <QThread>

AbstractDownloadResourceVersionSelectorMtProxy::AbstractDownloadResourceVersionSelectorMtProxy(
    QSharedPointer<AbstractDownloadResourceVersionSelector> selector, QObject* parent)
    : QObject(parent), m_selector(std::move(selector))
{
    if (!m_selector)
        return;
    // A parent in another thread would keep moveToThread from working.
    if (parent && parent->thread() != m_selector->thread())
        setParent(nullptr);
    moveToThread(m_selector->thread());
    connect(m_selector.data(), &AbstractDownloadResourceVersionSelector::selectedVersionChanged, this,
            &AbstractDownloadResourceVersionSelectorMtProxy::onSelectedVersionChanged);
    // A blocking queued call to the current thread would deadlock, so that case copies directly.
    // Otherwise the selector's thread must be running its event loop, or the constructor keeps
    // waiting.
    if (QThread::currentThread() == thread()) {
        m_versions = m_selector->resourceVersions();
        m_selectedVersion.store(m_selector->selectedVersion());
    } else {
        QMetaObject::invokeMethod(this, "updateByConstructor", Qt::BlockingQueuedConnection);
    }
}

AbstractDownloadResourceVersionSelectorMtProxy::~AbstractDownloadResourceVersionSelectorMtProxy() = default;

void AbstractDownloadResourceVersionSelectorMtProxy::setSelectedVersion(int index)
{
    if (!m_selector)
        return;
    if (QThread::currentThread() != thread()) {
        // The new index shows in selectedVersion() only once the selector reports the change.
        QMetaObject::invokeMethod(this, [this, index] { setSelectedVersion(index); }, Qt::QueuedConnection);
        return;
    }
    m_selector->setSelectedVersion(index);
}

void AbstractDownloadResourceVersionSelectorMtProxy::updateByConstructor()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "updateByConstructor", Qt::BlockingQueuedConnection);
        return;
    }
    m_versions = m_selector->resourceVersions();
    m_selectedVersion.exchange(m_selector->selectedVersion());
}

void AbstractDownloadResourceVersionSelectorMtProxy::onSelectedVersionChanged()
{
    // Stored first, so that slots read the new index.
    m_selectedVersion.exchange(m_selector->selectedVersion());
    emit selectedVersionChanged();
}
