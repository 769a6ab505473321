/*
 * Encodes an image as PNG in memory and fills the record only after the encoding has succeeded, so
 * a failure cannot leave it half filled.
 */
#include "qt/preview/images/pngitempreview.h"

#include <QBuffer>
#include <QImage>

AbstractItemPreview pngItemPreview(const QImage& image)
{
    AbstractItemPreview preview;
    if (image.isNull())
        return preview;
    QByteArray data;
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return preview;
    preview.data = data;
    preview.mimeType = QStringLiteral("image/png");
    preview.size = image.size();
    return preview;
}
