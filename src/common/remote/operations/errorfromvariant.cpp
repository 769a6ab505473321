/*
 * Picks the decoder by the variant's stored type: anything but a QString is read as a hash, an
 * empty one if it can't convert.
 */
#include "errorfromvariant.h"

#include "app/qt/abstracterrorkeyvalue.h"
#include "qtapplogstream.h"

AbstractError errorFromVariant(const QVariant& value)
{
    if (value.typeId() == QMetaType::QString)
        return genericError(1, OMX_SOURCE, value.toString().toStdString());
    return errorFromVariantHash(value.toHash());
}
