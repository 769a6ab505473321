#include "qt/preview/abstractitempreviewkeyvalue.h"

#include <QVariantList>

namespace {

QString k(const char* key) { return QString::fromLatin1(key); }

QSize sizeFromVariant(const QVariant& value)
{
    if (value.metaType().id() == QMetaType::QSize)
        return value.toSize();
    const QVariantList list = value.toList();
    if (list.size() != 2)
        return QSize();
    return QSize(list[0].toInt(), list[1].toInt());
}

} // namespace

QVariantHash toVariantHash(const AbstractItemPreview& preview)
{
    return {
        {k("imageData"), preview.data},
        {k("imageMimeType"), preview.mimeType},
        {k("imageSize"), QVariantList{preview.size.width(), preview.size.height()}},
    };
}

AbstractItemPreview itemPreviewFromVariantHash(const QVariantHash& hash)
{
    AbstractItemPreview preview;
    preview.data = hash.value(k("imageData")).toByteArray();
    // CBOR has no null byte string: no bytes means no image, in both modes.
    if (preview.data.isEmpty())
        preview.data = QByteArray();
    preview.mimeType = hash.value(k("imageMimeType")).toString();
    preview.size = sizeFromVariant(hash.value(k("imageSize")));
    return preview;
}
