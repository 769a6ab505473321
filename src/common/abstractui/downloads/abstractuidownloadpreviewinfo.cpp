/*
 * Chooses the small and large picture addresses of a download and signals just the ones that
 * differ from before. update() looks for stored previews first; if either size is missing, it
 * tries to replace both with the icon of the main file's type. It runs once during construction
 * and again when one of the keepers reports this download's id.
 */
#include "downloads/abstractuidownloadpreviewinfo.h"

#include "downloads/fileiconpreviewurl.h"
#include "inet/qt/download/abstractdownloadfilenames.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/services/abstractdownloadspreviewsinfoskeeper.h"
#include "qt/preview/images/qtfilesassociatedicons.h"

namespace {

QUrl itemPreviewUrl(qint64 previewId)
{
    return QUrl(QStringLiteral("image://item_preview/%1").arg(previewId));
}

} // namespace

AbstractUiDownloadPreviewInfo::AbstractUiDownloadPreviewInfo(
    qint64 downloadId, QSharedPointer<QtFilesAssociatedIcons> icons,
    QSharedPointer<AbstractDownloadsPreviewsInfosKeeper> previewsInfosKeeper,
    QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper, QObject* parent)
    : QObject(parent), m_downloadId(downloadId), m_icons(std::move(icons)),
      m_previewsInfosKeeper(std::move(previewsInfosKeeper)), m_infosKeeper(std::move(infosKeeper))
{
    if (m_previewsInfosKeeper)
        connect(m_previewsInfosKeeper.data(), &AbstractDownloadsPreviewsInfosKeeper::changed, this,
                [this](const QList<qint64>& ids) {
                    if (ids.contains(m_downloadId))
                        update();
                });
    // New paths can change the main file's name, and with it the icon chosen in update().
    if (m_infosKeeper)
        connect(m_infosKeeper.data(), &AbstractDownloadsInfosKeeper::filesPathsOnDiskChanged, this,
                [this](const QList<qint64>& ids) {
                    if (ids.contains(m_downloadId))
                        update();
                });
    update();
}

AbstractUiDownloadPreviewInfo::~AbstractUiDownloadPreviewInfo() = default;

QString AbstractUiDownloadPreviewInfo::mainFileName() const
{
    if (!m_infosKeeper)
        return {};
    // Held until the return, because infoRefNoLock() leaves the locking to its caller and the
    // record is read below.
    const auto lock = m_infosKeeper->readLock();
    const auto ref = m_infosKeeper->infoRefNoLock(m_downloadId);
    if (ref.isNull() || ref.info()->files.isEmpty())
        return {};
    // A negative index falls back to the first file, which exists because an empty list has
    // already returned.
    const int largest = ref.info()->largestSelectedFileIndex();
    return AbstractDownloadFileNames::fileNamePart(ref.info()->files[largest < 0 ? 0 : largest].path);
}

void AbstractUiDownloadPreviewInfo::update()
{
    QUrl small;
    QUrl large;
    bool usingFileIcon = false;
    if (m_previewsInfosKeeper) {
        const AbstractDownloadPreviewsInfo previews = m_previewsInfosKeeper->info(m_downloadId);
        // -1 stands for no stored image; the address then stays empty.
        if (previews.smallPreviewId != -1)
            small = itemPreviewUrl(previews.smallPreviewId);
        if (previews.largePreviewId != -1)
            large = itemPreviewUrl(previews.largePreviewId);
    }
    // One missing size is enough to give up the other: with small id 7 and large id -1, both
    // become icon addresses, so the two sizes never mix a preview with an icon. If there is no
    // name or no icon for it, the address that was found stays and the missing one remains empty.
    if (small.isEmpty() || large.isEmpty()) {
        const QString name = mainFileName();
        if (!name.isEmpty() && m_icons && !m_icons->icon(m_icons->typeId(name)).isNull()) {
            small = fileIconPreviewUrl(QStringLiteral("small"), name);
            large = fileIconPreviewUrl(QStringLiteral("large"), name);
            usingFileIcon = true;
        }
    }
    // All three comparisons come before the assignments, and all assignments before the first
    // signal. A handler of smallChanged() that reads large() thus already gets the new value.
    const bool smallChanges = small != m_small;
    const bool largeChanges = large != m_large;
    const bool markChanges = usingFileIcon != m_usingFileIconPreview;
    m_small = small;
    m_large = large;
    m_usingFileIconPreview = usingFileIcon;
    if (smallChanges)
        emit smallChanged();
    if (largeChanges)
        emit largeChanged();
    if (markChanges)
        emit usingFileIconPreviewChanged();
}
