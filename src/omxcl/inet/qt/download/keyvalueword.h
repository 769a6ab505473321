#pragma once

#include <QVariant>

// A 64-bit word of bits in a key/value map. It travels as the signed number
// of the same bits: CBOR carries an unsigned number above the signed range
// only as an inexact double. Readers take it back with toULongLong, which
// reads an unsigned value just as well.
inline QVariant wordToVariant(quint64 word)
{
    return QVariant(qint64(word));
}
