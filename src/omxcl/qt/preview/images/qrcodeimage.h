#pragma once

#include <QImage>
#include <QUrl>

// The URL as a QR code (error correction HIGH), scale pixels a module, with a
// white border of 4 modules. A null image for a scale of 0 or less and for a
// URL longer than a QR code holds (1273 bytes at HIGH).
QImage makeQrCodeImage(const QUrl& url, int scale);
