/*
 * Fetches a master playlist, parses it and accepts it only when at least one variant is made of
 * parts. startParse() processes a finished source at once; otherwise it starts the source, after
 * swapping a web one for a fetch into memory, and waits for its running signal. Both ways lead
 * through takeDownloadedPlaylist(), which builds the version selector, and the resulting error or
 * success goes to onParseFinished(). A master without such a variant is left with
 * M3UMasterHandOver, and the parse ends with an error.
 */
#include "m3ustreamcomplexdownload.h"

#include "app/qt/abstracterror.h"
#include "app/qt/qtqobjectstracker.h"
#include "extendedm3u.h"
#include "inet/qt/download/abstractdownloadssimplefactory.h"
#include "inet/qt/download/abstractdownloadsourcerefusal.h"
#include "m3u.h"
#include "m3umasterhandover.h"
#include "m3umasterurls.h"
#include "m3umasterplaylistdownloadresourceversionselector.h"
#include "m3ustreamdownload.h"
#include "m3uplaylistsize.h"
#include "qt/misc/urlschemes.h"

namespace {

AbstractError complexError(int code, int line)
{
    return genericError(code, "m3ustreamcomplexdownload," + std::to_string(line));
}

} // namespace

M3UStreamComplexDownload::M3UStreamComplexDownload(qint64 id,
                                                   const QWeakPointer<AbstractDownloadsSimpleFactory>& factory,
                                                   const QWeakPointer<QtFfmpegAvMerger>& avMerger, QObject* parent)
    : AbstractMediaDownload(id, ModuleUid, factory, avMerger, parent), m_factory(factory)
{
    adjustInfo();
}

M3UStreamComplexDownload::~M3UStreamComplexDownload()
{
    // The source is shared and can outlive this object, so its signals are cut before the members
    // go.
    if (m_sourceDownload)
        m_sourceDownload->disconnect(this);
}

bool M3UStreamComplexDownload::isPossiblySupportedSource(const AbstractDownloadPersistentInfo& info)
{
    return M3UStreamDownload::isPossiblySupportedSource(info);
}

QSharedPointer<AbstractDownloadResourceVersionSelector> M3UStreamComplexDownload::resourceVersionSelector()
{
    return m_resourceVersionSelector;
}

bool M3UStreamComplexDownload::setupBySourceDownload(QSharedPointer<AbstractDownload> source)
{
    if (!source || !isPossiblySupportedSource(source->info()))
        return false;
    AbstractDownloadPersistentInfo info = this->info();
    setupGenericFieldsBySourceDownload(source->info(), info);
    setInfo(info);
    adjustInfo();
    m_sourceDownload = source;
    // Kept apart from m_sourceDownload, which a memory fetch can replace and which is dropped
    // after parsing: the hand-over is keyed by this one.
    m_buildSource = source.data();
    return true;
}

CompareDownloadsResult M3UStreamComplexDownload::compareDownloads(const AbstractDownloadPersistentInfo& other) const
{
    if (other.moduleUid != QLatin1String("downloadsweb") && other.moduleUid != ModuleUid)
        return CdrDifferent;
    return other.source.url == info().source.url ? CdrSameByGuid2 : CdrDifferent;
}

void M3UStreamComplexDownload::startParse()
{
    setRunning(Parsing);
    setSourceRecognised(this, false);
    // A source that is already running is not joined: the parse ends with an error at once.
    if (!m_sourceDownload || m_sourceDownload->isRunning()) {
        onParseFinished(complexError(2, 79), false);
        return;
    }
    if (m_sourceDownload->info().isFinished()) {
        onParseFinished(processSourceDownload(), false);
        return;
    }
    if (isWwwUrl(m_sourceDownload->info().source.url)) {
        if (const AbstractError error = replaceSourceByMemoryDownload(); error.isError()) {
            onParseFinished(error, false);
            return;
        }
    }
    connect(m_sourceDownload.data(), &AbstractDownload::running, this,
            &M3UStreamComplexDownload::onSourceDownloadRunning);
    m_sourceDownload->doCommand(AdcStart);
}

// The engine's web download would leave the master in the user's folder; the record keeps its destination.
AbstractError M3UStreamComplexDownload::replaceSourceByMemoryDownload()
{
    const auto factory = m_factory.toStrongRef();
    if (!factory)
        return complexError(2, 79);
    AbstractDownloadPersistentInfo child;
    setupChildOriginatorName(child);
    child.rarelySet.edit().originatorsNamesChain << QStringLiteral("Manifest");
    child.moduleUid = QStringLiteral("downloadsweb");
    child.source = info().source;
    child.rarelySet.edit().userAgent = info().rarelySet->userAgent;
    child.flags |= info().flags & 0x200;
    AbstractError error;
    std::unique_ptr<AbstractDownload> d =
        factory->createDownload(true, child, &error, QStringLiteral("downloadsweb"), 0, nullptr);
    if (!d)
        return error.isError() ? error : complexError(2, 79);
    m_sourceDownload = QSharedPointer<AbstractDownload>(d.release(), &QObject::deleteLater);
    AbstractDownload* own = m_sourceDownload.data();
    // The child is the connection's context too, so disconnect(this) on the child leaves the size
    // check working.
    connect(own, &AbstractDownload::changed, own, [own] {
        if (own->isRunning() && isM3UPlaylistTooLarge(own->info()))
            own->doCommand(AdcStop);
    });
    return {};
}

void M3UStreamComplexDownload::onSourceDownloadRunning(bool isRunning)
{
    if (runStage() != Parsing || isRunning || !m_sourceDownload)
        return;
    m_sourceDownload->disconnect(this);
    // A stop during the fetch wins over its result, even if the playlist came in whole.
    if (isStopping()) {
        m_sourceDownload.reset();
        onParseFinished(genericErrorFromSource("m3ustreamcomplexdownload,128"), false);
        return;
    }
    onParseFinished(processSourceDownload(), false);
}

void M3UStreamComplexDownload::abortParse()
{
    if (!m_sourceDownload || !m_sourceDownload->isRunning())
        return;
    // Disconnected before the stop command, so that onSourceDownloadRunning() does not report a
    // finished parse from inside abortParse().
    m_sourceDownload->disconnect(this);
    m_sourceDownload->doCommand(AdcStop);
    m_sourceDownload.reset();
}

AbstractError M3UStreamComplexDownload::processSourceDownload()
{
    const AbstractError error = takeDownloadedPlaylist(m_sourceDownload.data());
    // One source serves one parse: it is released on success and on failure alike.
    m_sourceDownload.reset();
    return error;
}

AbstractError M3UStreamComplexDownload::takeDownloadedPlaylist(const AbstractDownload* download)
{
    const AbstractDownloadPersistentInfo& child = download->info();
    if (!child.isFinished())
        return child.hasError() ? child.lastError.get() : complexError(2, 160);
    QByteArray bytes;
    if (!takeM3UPlaylistBytes(child, &bytes))
        return complexError(2, 165);
    // The source keeps the unrecognised mark from startParse() here, and also when a media
    // playlist turns up below.
    if (!ExtendedM3U::isExtendedM3U(bytes))
        return complexError(7, 168);
    AbstractError error;
    ExtendedM3U playlist;
    const M3U m3u = M3U::parse(QString::fromUtf8(bytes), &error);
    if (!error.isError())
        playlist = ExtendedM3U::parse(m3u, nullptr, &error);
    if (error.isError()) {
        // An extended M3U this module cannot use: no other module makes more of it.
        setSourceRecognised(this, true);
        return error;
    }
    if (playlist.type() != ExtendedM3U::MasterPlaylist)
        return complexError(7, 181);
    if (const AbstractError bad = checkM3UMasterUrls(playlist, child.source.url, "m3ustreamcomplexdownload,183");
        bad.isError()) {
        setSourceRecognised(this, true);
        return bad;
    }
    m_resourceVersionSelector = makeTrackedQObject<M3UMasterPlaylistDownloadResourceVersionSelector>(
        &playlist, child.source.url, true, nullptr);
    // One variant with parts is enough: versions with 0, 2 and 0 parts give true.
    bool composite = false;
    for (const auto& v : m_resourceVersionSelector->resourceVersions())
        composite = composite || !v.parts.isEmpty();
    if (!composite) {
        // M3UStreamDownload looks for these bytes in its setupBySourceDownload(), under the same
        // source and URL, and then needs no second fetch of the master.
        M3UMasterHandOver::leave(m_buildSource.data(), info().source.url.toUrl(), bytes);
        return AbstractError(4, "AbstractDownloadError", "m3ustreamcomplexdownload,192");
    }
    return {};
}
