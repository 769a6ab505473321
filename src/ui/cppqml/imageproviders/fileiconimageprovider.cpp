/*
 * Splits an image id into a size word and a file path, fetches the encoded icon from the icon
 * service in that service's thread, and decodes it in the thread of the request. An id that does
 * not fit the form, or a missing service, gives a null image.
 */
#include "fileiconimageprovider.h"

#include "app/cppqmlthreadcall.h"
#include "qt/preview/images/qtfilesassociatediconsaspreviews.h"
#include "qtapplogstream.h"

FileIconImageProvider::FileIconImageProvider(QSharedPointer<QtFilesAssociatedIconsAsPreviews> icons)
    : QQuickImageProvider(QQuickImageProvider::Image), m_icons(std::move(icons))
{
}

QImage FileIconImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    Q_UNUSED(size);
    Q_UNUSED(requestedSize);
    // Only the first slash separates, so the path keeps its own: "small//home/a.txt" gives "small"
    // and "/home/a.txt".
    const qsizetype slash = id.indexOf(QLatin1Char('/'));
    if (slash < 0 || !m_icons)
        return {};
    const QString word = id.left(slash);
    const bool small = word == QLatin1String("small");
    if (!small && word != QLatin1String("large"))
        return {};
    const QString path = id.mid(slash + 1);
    // The service and the icons it draws belong to the GUI thread.
    const QByteArray data = callInThreadOf<QByteArray>(
        m_icons.data(),
        [icons = m_icons, path, small] { return (small ? icons->smallIcon(path) : icons->largeIcon(path)).data; },
        {});
    QImage img;
    // No data is an ordinary answer and is not logged, unlike data that fails to decode.
    if (data.isEmpty())
        return img;
    if (!img.loadFromData(data))
        OMX_LOG_DEFAULT << "ASSERTION FAILED: img.loadFromData(p.imageData), " << OMX_SOURCE;
    return img;
}
