/*
 * Decodes a message to a hash and looks up its name; malformed CBOR or a value other than a map
 * gives an empty string.
 */
#include "lxipcmessagename.h"

#include <QBuffer>
#include <QCborValue>
#include <QVariantHash>

#include "data/qt/checkedvariantstreamreader.h"

QString lxipcMessageName(const QByteArray& message, bool cbor)
{
    QVariantHash hash;
    if (cbor) {
        QCborParserError error;
        const QCborValue value = QCborValue::fromCbor(message, &error);
        // fromCbor stops after the first complete item, so bytes after it are no error.
        if (error.error == QCborError::NoError && value.isMap())
            hash = value.toVariant().toHash();
    } else {
        QBuffer buffer;
        buffer.setData(message);
        buffer.open(QIODevice::ReadOnly);
        CheckedVariantStreamReader(buffer, QDataStream::Qt_5_12).read(&hash);
    }
    return hash.value(QStringLiteral("name")).toString();
}
