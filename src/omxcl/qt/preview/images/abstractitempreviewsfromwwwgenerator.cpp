/*
 * Picks from the announced pictures the one that suits each target size and fetches one or two of
 * them. The constructor filters the list, generate() chooses the indexes and starts a child fetch
 * for each distinct one, and onGeneratorFinished() stores the results. m_runningFetches maps a
 * fetch to its source index and is also the busy flag: when it becomes empty, finished() goes out
 * with the last error of the run.
 */
#include "qt/preview/images/abstractitempreviewsfromwwwgenerator.h"

#include "app/qt/qtqobjectstracker.h"
#include "qt/misc/urlschemes.h"
#include "qt/preview/images/abstractitempreviewfromwwwgenerator.h"
#include "qtapplogstream.h"

#include <QPointer>
#include <cstdlib>

namespace {

// Widened to 64 bits before multiplying, so that large announced sizes do not overflow int.
qint64 previewSourceArea(const QSize& size)
{
    return qint64(size.width()) * size.height();
}

// Keeps the order of first appearance. A larger duplicate replaces the entry in its place, so the
// indexes in indexByUrl stay right.
QList<AbstractItemPreviewSource> usablePreviewSources(const QList<AbstractItemPreviewSource>& sources)
{
    QList<AbstractItemPreviewSource> kept;
    QHash<QUrl, qsizetype> indexByUrl;
    for (const AbstractItemPreviewSource& source : sources) {
        if (!isWwwUrl(source.url))
            continue;
        const auto seen = indexByUrl.constFind(source.url);
        if (seen == indexByUrl.cend()) {
            indexByUrl.insert(source.url, kept.size());
            kept.append(source);
        } else if (previewSourceArea(source.size) > previewSourceArea(kept[*seen].size)) {
            kept[*seen] = source;
        }
    }
    return kept;
}

} // namespace

AbstractItemPreviewsFromWwwGenerator::AbstractItemPreviewsFromWwwGenerator(
    const QSize& smallSize, const QSize& largeSize, const QList<AbstractItemPreviewSource>& sources,
    QSharedPointer<AbstractDownloadsSimpleFactory> factory, QObject* parent)
    : AbstractItemPreviewsGenerator(parent), m_smallSize(smallSize), m_largeSize(largeSize),
      m_sources(usablePreviewSources(sources)), m_factory(std::move(factory))
{
}

AbstractItemPreviewsFromWwwGenerator::~AbstractItemPreviewsFromWwwGenerator() = default;

// Gives 0 for an empty list too, so the caller must rule that out first.
int AbstractItemPreviewsFromWwwGenerator::closestSourceIndex(const QSize& target) const
{
    const auto distance = [&target](const QSize& size) {
        return qint64(std::abs(size.width() - target.width())) + std::abs(size.height() - target.height());
    };
    const qint64 targetArea = previewSourceArea(target);
    int best = 0;
    for (int i = 1; i < m_sources.size(); ++i) {
        const QSize& candidate = m_sources[i].size;
        const QSize& current = m_sources[best].size;
        // A later picture wins by being nearer, or by reaching the target area when the best so
        // far does not. For a target of 100x100, 90x90 is 20 away and 200x200 is 200 away, yet the
        // latter replaces it: 8100 is below 10000, 40000 is not.
        if (distance(candidate) < distance(current)
            || (previewSourceArea(current) < targetArea && previewSourceArea(candidate) >= targetArea))
            best = i;
    }
    return best;
}

void AbstractItemPreviewsFromWwwGenerator::generate()
{
    if (!m_runningFetches.isEmpty())
        return;
    if (m_sources.isEmpty()) {
        emit finished(genericError(2, OMX_SOURCE));
        return;
    }
    const int smallIndex = closestSourceIndex(m_smallSize);
    const int largeIndex = closestSourceIndex(m_largeSize);
    if (!m_sources[smallIndex].url.isValid() || !m_sources[largeIndex].url.isValid()) {
        emit finished(genericError(2, OMX_SOURCE));
        return;
    }
    // previewsAreSame() compares these two, so both are set before a fetch can end.
    m_smallSourceIndex = smallIndex;
    m_largeSourceIndex = largeIndex;
    m_lastError = AbstractError();

    // Both fetches are registered before either one starts; otherwise a first fetch ending at once
    // would empty the map and send finished() too early.
    startFetch(smallIndex);
    if (largeIndex != smallIndex)
        startFetch(largeIndex);
    // A fetch may end inside its generate() and be gone before the next starts.
    QList<QPointer<AbstractItemPreviewFromWwwGenerator>> fetches;
    // The keys are copied because a fetch that ends at once erases its entry, which would break an
    // iteration over the hash itself.
    for (auto it = m_runningFetches.cbegin(); it != m_runningFetches.cend(); ++it)
        fetches.append(it.key());
    for (const auto& fetch : fetches) {
        if (fetch && m_runningFetches.contains(fetch.data()))
            fetch->generate();
    }
}

// Creates and registers a fetch without starting it; generate() does that afterwards.
void AbstractItemPreviewsFromWwwGenerator::startFetch(int sourceIndex)
{
    auto* fetch = trackQObject(new AbstractItemPreviewFromWwwGenerator(m_sources[sourceIndex], m_factory, this));
    connect(fetch, &AbstractItemPreviewGenerator::finished, this,
            &AbstractItemPreviewsFromWwwGenerator::onGeneratorFinished);
    m_runningFetches.insert(fetch, sourceIndex);
}

void AbstractItemPreviewsFromWwwGenerator::onGeneratorFinished(AbstractError error)
{
    auto* fetch = qobject_cast<AbstractItemPreviewFromWwwGenerator*>(sender());
    const auto it = m_runningFetches.find(fetch);
    // A sender that is unknown or already handled is ignored.
    if (it == m_runningFetches.end())
        return;
    const int sourceIndex = *it;
    // Erased before finished() goes out, so that a slot on it finds the generator idle.
    m_runningFetches.erase(it);
    // A failed fetch leaves its preview as it was. The other picture is still stored, but the run
    // as a whole ends with the error.
    if (error.isError()) {
        m_lastError = error;
    } else if (sourceIndex == m_smallSourceIndex) {
        m_smallPreview = fetch->preview();
        if (previewsAreSame())
            m_largePreview = m_smallPreview;
    } else {
        m_largePreview = fetch->preview();
    }
    // Deferred, since this slot runs inside the fetch's own signal.
    fetch->deleteLater();
    if (m_runningFetches.isEmpty())
        emit finished(m_lastError);
}
