/*
 * Turns the icon of a file's type into PNG previews in two sizes. Both public calls go through
 * iconPreview(), which asks for the type id, looks in the given cache and otherwise renders, trims
 * and encodes the icon. The caches are keyed by type id alone, so each size needs its own.
 */
#include "qt/preview/images/qtfilesassociatediconsaspreviews.h"

#include "qt/preview/images/pngitempreview.h"
#include "qt/preview/images/qtfilesassociatedicons.h"
#include "qt/preview/images/transparentmargins.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>

QtFilesAssociatedIconsAsPreviews::QtFilesAssociatedIconsAsPreviews(QSharedPointer<QtFilesAssociatedIcons> icons,
                                                                   const QSize& smallSize, const QSize& largeSize,
                                                                   QObject* parent)
    : QObject(parent), m_icons(std::move(icons)), m_smallSize(smallSize), m_largeSize(largeSize)
{
}

QtFilesAssociatedIconsAsPreviews::~QtFilesAssociatedIconsAsPreviews() = default;

AbstractItemPreview QtFilesAssociatedIconsAsPreviews::smallIcon(const QString& path)
{
    // Small icons keep their margins unless these take up more than half of both dimensions.
    return iconPreview(path, m_smallSize, m_smallCache, false);
}

AbstractItemPreview QtFilesAssociatedIconsAsPreviews::largeIcon(const QString& path)
{
    return iconPreview(path, m_largeSize, m_largeCache, true);
}

AbstractItemPreview QtFilesAssociatedIconsAsPreviews::iconPreview(const QString& path, const QSize& size,
                                                                  QHash<int, AbstractItemPreview>& cache, bool crop)
{
    const int id = m_icons->typeId(path);
    const auto cached = cache.constFind(id);
    if (cached != cache.cend())
        return *cached;
    AbstractItemPreview preview;
    const QIcon icon = m_icons->icon(id);
    if (!icon.isNull()) {
        QImage picture = icon.pixmap(size, QIcon::Normal, QIcon::Off).toImage();
        const QImage cut = withoutTransparentMargins(picture);
        // Without crop, a 48x48 picture cut to 20x20 is replaced by the cut, as 40 is below 48;
        // one cut to 30x20 stays whole, as 60 is not.
        if (crop || (cut.width() * 2 < picture.width() && cut.height() * 2 < picture.height()))
            picture = cut;
        preview = pngItemPreview(picture);
    }
    // An empty preview is cached too, so a type without an icon is not tried again.
    cache.insert(id, preview);
    return preview;
}
