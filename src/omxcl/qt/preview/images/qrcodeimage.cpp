/*
 * Encodes a URL as a QR code and paints its dark modules as black squares on a white image. Sizes
 * are checked before the image is allocated.
 */
#include "qt/preview/images/qrcodeimage.h"

#include "qtapplogstream.h"

#include <QPainter>
#include <limits>
#include <qrcodegen.hpp>

QImage makeQrCodeImage(const QUrl& url, int scale)
{
    if (scale <= 0)
        return QImage();
    // The percent-encoded form is plain ASCII without null bytes, so it passes whole as a C
    // string.
    const QByteArray text = url.toEncoded(QUrl::FullyEncoded);
    try {
        const qrcodegen::QrCode code = qrcodegen::QrCode::encodeText(text.constData(), qrcodegen::QrCode::Ecc::HIGH);
        const int modules = code.getSize();
        // The 8 is the border on both sides: 21 modules at scale 10 make (21 + 8) * 10 = 290
        // pixels.
        const qint64 wideSide = qint64(scale) * (modules + 8);
        // Keeps a row of 4 bytes a pixel within int.
        if (wideSide > std::numeric_limits<int>::max() / 4)
            return QImage();
        const int side = static_cast<int>(wideSide);
        QImage image(side, side, QImage::Format_RGB32);
        if (image.isNull())
            return image;
        image.fill(Qt::white);
        QPainter painter(&image);
        for (int y = 0; y < modules; ++y) {
            for (int x = 0; x < modules; ++x) {
                if (code.getModule(x, y))
                    painter.fillRect(scale * (x + 4), scale * (y + 4), scale, scale, Qt::black);
            }
        }
        return image;
    } catch (const qrcodegen::data_too_long&) {
        OMX_LOG_DEFAULT << "[makeQrCodeImage]: the URL of " << text.size() << " bytes does not fit a QR code";
        return QImage();
    }
}
