/*
 * Turns the fragment list from init data into the sources of an IndependentSegmentsDownloader,
 * which does the rest. setInitData checks the whole list before handing it on, so one bad element
 * leaves the earlier list in place.
 */
#include "fragmentsdownload.h"

const QString FragmentsDownload::ModuleUid = QStringLiteral("downloadspieces");

FragmentsDownload::FragmentsDownload(qint64 id, QWeakPointer<AbstractDownloadsSimpleFactory> factory,
                                     QWeakPointer<QtFfmpegAvMerger> merger, QObject* parent)
    : IndependentSegmentsDownloader(id, std::move(factory), nullptr, std::move(merger), parent)
{
    // While the base class is being constructed, a virtual call cannot reach this class's
    // adjustInfo, so the record gets its uid here.
    AbstractDownloadPersistentInfo info;
    adjustInfo(info);
    IndependentSegmentsDownloader::setInfo(info);
}

FragmentsDownload::~FragmentsDownload() = default;

bool FragmentsDownload::setInitData(const QVariant& data)
{
    if (isRunning())
        return false;
    // The type must match exactly, as toHash would turn an unrelated value into an empty hash
    // without an error.
    if (data.metaType() != QMetaType::fromType<QVariantHash>() && data.metaType() != QMetaType::fromType<QVariantMap>())
        return false;
    const QVariantHash init = data.toHash();
    const auto list = init.constFind(QStringLiteral("fragmentsSourceList"));
    if (list == init.cend() || list->metaType() != QMetaType::fromType<QVariantList>())
        return false;
    const QVariantList elements = list->toList();
    if (elements.isEmpty())
        return false;
    // Gathered in a local list, so the returns inside the loop change nothing in the download.
    QList<AbstractDownloadSourceInfo> sources;
    for (const QVariant& element : elements) {
        if (!element.canConvert<QVariantHash>())
            return false;
        const auto source = AbstractDownloadSourceInfo::fromVariantHash(element.toHash());
        if (!source.url.isValid())
            return false;
        sources.append(source);
    }
    const auto merge = init.constFind(QStringLiteral("fragmentsMerge"));
    // A missing "fragmentsMerge" means true; merging is turned off by a value that converts to
    // false.
    setSegmentsSources(sources, true, merge == init.cend() || merge->toBool());
    return true;
}

void FragmentsDownload::adjustInfo(AbstractDownloadPersistentInfo& info)
{
    info.moduleUid = ModuleUid;
}
