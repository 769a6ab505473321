/*
 * Keeps a ready list of one tag's downloads and recomputes it whenever one of its sources changes.
 * The tag's ids, the tracker's ignore setting and the engine tracker's set of missing downloads
 * all lead to update(), which rebuilds the list and then announces it. setTag() moves the helper
 * to another tag object without replacing the helper itself.
 */
#include "tags/abstractuidownloadstagmanagerhelper.h"

#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "tags/abstractuidownloadstagmanager.h"
#include "trackers/abstractuidownloadstracker.h"

#include <QSet>
#include <utility>

AbstractUiDownloadsTagManagerHelper::AbstractUiDownloadsTagManagerHelper(
    QPointer<AbstractUiDownloadsTagManager> tag, QSharedPointer<AbstractUiDownloadsTracker> downloadsTracker,
    QObject* parent)
    : QObject(parent), m_tag(std::move(tag)), m_downloadsTracker(std::move(downloadsTracker))
{
    using Self = AbstractUiDownloadsTagManagerHelper;
    connect(m_downloadsTracker.data(), &AbstractUiDownloadsTracker::ignoreDownloadsWithMissingFilesChanged, this,
            &Self::update);
    // The connection is stored so that setTag() can cut exactly this one later.
    if (m_tag)
        m_tagConnection =
            connect(m_tag.data(), &AbstractUiDownloadsTagManager::downloadsIdsChanged, this, &Self::update);
    // The engine tracker may be null; update() then filters nothing.
    if (const QSharedPointer<AbstractDownloadsTracker> engineTracker = m_downloadsTracker->downloadsTracker())
        connect(engineTracker.data(), &AbstractDownloadsTracker::missingAllFilesIdsChanged, this, &Self::update);
    // Fills the list at once, as no signal may come for the current state.
    update();
}

AbstractUiDownloadsTagManagerHelper::~AbstractUiDownloadsTagManagerHelper() = default;

void AbstractUiDownloadsTagManagerHelper::setTag(AbstractUiDownloadsTagManager* tag)
{
    if (tag != m_tag.data()) {
        // Without this, an old tag that is still alive would go on triggering updates for the new
        // one.
        disconnect(m_tagConnection);
        m_tag = tag;
        if (m_tag)
            m_tagConnection = connect(m_tag.data(), &AbstractUiDownloadsTagManager::downloadsIdsChanged, this,
                                      &AbstractUiDownloadsTagManagerHelper::update);
    }
    // Runs for the same tag too, so a caller can use setTag() to force a fresh read.
    update();
}

void AbstractUiDownloadsTagManagerHelper::update()
{
    // With the tag gone, the last list stays and no signal is sent.
    if (!m_tag)
        return;
    const QList<double> ids = m_tag->downloadsIds();
    if (ids.isEmpty()) {
        m_downloadsIds.clear();
    } else {
        const QSharedPointer<AbstractDownloadsTracker> engineTracker = m_downloadsTracker->downloadsTracker();
        const QSet<qint64> missing =
            m_downloadsTracker->ignoreDownloadsWithMissingFiles() && engineTracker ? engineTracker->missingAllFilesIds()
                                                                                   : QSet<qint64>();
        // With nothing to hide, the tag's own list is passed on in its own order.
        if (missing.isEmpty()) {
            m_downloadsIds = ids;
        } else {
            // The missing ids are qint64, so the doubles are converted before the sets can be
            // subtracted: {4, 7, 9} without {7} leaves 4 and 9. A set has no order, so on this
            // path the result has none either.
            QSet<qint64> kept;
            for (double id : ids)
                kept.insert(qint64(id));
            kept.subtract(missing);
            m_downloadsIds.clear();
            for (qint64 id : std::as_const(kept))
                m_downloadsIds.append(double(id));
        }
    }
    emit downloadsIdsChanged();
}
