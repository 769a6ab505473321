/*
 * Converts a preview to a variant hash and back under three fixed keys. A missing key reads as an
 * empty value, so an empty hash gives the empty preview.
 */
#include "qt/preview/abstractitempreviewkeyvalue.h"

#include <QVariantList>

namespace {

QString previewKey(const char* key) { return QString::fromLatin1(key); }

QSize sizeFromVariant(const QVariant& value)
{
    if (value.metaType().id() == QMetaType::QSize)
        return value.toSize();
    // Anything but exactly two entries gives the invalid size.
    const QVariantList list = value.toList();
    if (list.size() != 2)
        return QSize();
    return QSize(list[0].toInt(), list[1].toInt());
}

} // namespace

QVariantHash toVariantHash(const AbstractItemPreview& preview)
{
    // An invalid size is written as [-1, -1] and reads back as invalid.
    return {
        {previewKey("imageData"), preview.data},
        {previewKey("imageMimeType"), preview.mimeType},
        {previewKey("imageSize"), QVariantList{preview.size.width(), preview.size.height()}},
    };
}

AbstractItemPreview itemPreviewFromVariantHash(const QVariantHash& hash)
{
    AbstractItemPreview preview;
    preview.data = hash.value(previewKey("imageData")).toByteArray();
    // CBOR has no null byte string: no bytes means no image, in both modes.
    if (preview.data.isEmpty())
        preview.data = QByteArray();
    preview.mimeType = hash.value(previewKey("imageMimeType")).toString();
    preview.size = sizeFromVariant(hash.value(previewKey("imageSize")));
    return preview;
}
