/*
 * Fills in unknown version sizes by running query downloads. query() creates one download per gap,
 * notes in m_positions which version and part it stands for, and starts the pack; when the pack
 * stops running, onDownloadsRunning() writes the sizes found back through the selector and emits
 * finished. The positions are plain indexes, so the selector's list must keep its order from
 * query() until finished.
 */
#include "abstractdownloadresourceversionsquerysizes.h"

#include "inet/qt/download/abstractdownloadresourceversionselector.h"
#include "inet/qt/download/abstractdownloadssimplefactory.h"
#include "qtapplogstream.h"

namespace {

const QString s_webModuleUid = QStringLiteral("downloadsweb");

// Deferring the deletion keeps a download alive while one of its own signals may still be on the
// stack.
void deleteLaterDownload(AbstractDownload* d)
{
    if (d)
        d->deleteLater();
}

} // namespace

AbstractDownloadResourceVersionsQuerySizes::AbstractDownloadResourceVersionsQuerySizes(
    QSharedPointer<AbstractDownloadResourceVersionSelector> selector,
    QWeakPointer<AbstractDownloadsSimpleFactory> factory, QObject* parent)
    : QObject(parent)
    , m_selector(std::move(selector))
    , m_factory(std::move(factory))
    , m_pack(0, nullptr)
{
    connect(&m_pack, &AbstractDownloadsPack::running, this, &AbstractDownloadResourceVersionsQuerySizes::onDownloadsRunning);
}

AbstractDownloadResourceVersionsQuerySizes::~AbstractDownloadResourceVersionsQuerySizes()
{
    // The pack's members may outlive us by a deferred deletion; they must not call back.
    m_pack.disconnect(this);
}

void AbstractDownloadResourceVersionsQuerySizes::query()
{
    const auto factory = m_factory.toStrongRef();
    if (!factory) {
        emit finished(genericError(2, OMX_SOURCE));
        return;
    }
    int added = 0;
    auto create = [&](const AbstractDownloadPersistentInfo& info, int v, int p) {
        AbstractError error;
        std::unique_ptr<AbstractDownload> d = factory->createDownload(true, info, &error, s_webModuleUid, -1, nullptr);
        if (!d) {
            // A failed creation is only remembered; the other sizes are still queried.
            m_lastError = error;
            return;
        }
        QSharedPointer<AbstractDownload> download(d.release(), deleteLaterDownload);
        m_positions.insert(download->id(), {v, p});
        m_pack.addDownload(download);
        ++added;
    };

    const auto versions = m_selector ? m_selector->resourceVersions()
                                     : QList<AbstractDownloadResourceVersionSelector::CompositeVersion>();
    for (int v = 0; v < versions.size(); ++v) {
        const auto& version = versions.at(v);
        // Only web versions can be measured by a web query.
        if (version.protocol != 0)
            continue;
        // A version with parts gets its total from them, so its own size is not queried. If
        // version 3 has parts of 500 and -1, one query runs, noted as (3, 1).
        if (!version.parts.isEmpty()) {
            for (int p = 0; p < version.parts.size(); ++p) {
                if (version.parts.at(p).file.size != -1)
                    continue;
                AbstractDownloadPersistentInfo info;
                info.source = version.parts.at(p).source;
                create(info, v, p);
            }
        } else if (version.file.size == -1) {
            AbstractDownloadPersistentInfo info;
            info.source = version.source;
            info.flags |= AbstractDownloadPersistentInfo::FlagNoLogLines;
            create(info, v, -1);
        }
    }
    // Nothing was started, so finished is sent from here, with the last creation error if there
    // was one.
    if (added == 0) {
        emit finished(m_lastError);
        return;
    }
    m_pack.doCommand(AdcQueryInfo2);
}

void AbstractDownloadResourceVersionsQuerySizes::onDownloadsRunning(bool isRunning)
{
    if (isRunning)
        return;
    for (const auto& d : m_pack.downloads()) {
        const auto& files = d->info().files;
        // A query that found no file or no size leaves the selector's -1 in place.
        if (files.isEmpty() || files.first().size == -1)
            continue;
        const auto it = m_positions.constFind(d->id());
        if (it == m_positions.cend() || !m_selector)
            continue;
        m_selector->updateResourceSize(it->first, it->second, files.first().size);
    }
    const AbstractError packError = m_pack.lastError();
    // A pack error replaces one kept from creation; without it the creation error is still
    // reported.
    if (packError.isError())
        m_lastError = packError;
    emit finished(m_lastError);
}
