#pragma once

#include "qt/preview/abstractitempreview.h"

#include <QVariantHash>

// "imageData", "imageMimeType", "imageSize". The size travels as the list
// [width, height], which CBOR carries too; a QSize is read as well.
QVariantHash toVariantHash(const AbstractItemPreview& preview);
AbstractItemPreview itemPreviewFromVariantHash(const QVariantHash& hash);
