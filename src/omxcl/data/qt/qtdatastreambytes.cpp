/*
 * Appends length-prefixed strings and byte arrays, keeping null distinct from empty.
 */
#include "data/qt/qtdatastreambytes.h"

void QtDataStreamBytes::text(const QString& s)
{
    if (s.isNull()) {
        number(NullLength);
        return;
    }
    // The prefix counts bytes, not characters: "abc" writes 6.
    number(quint32(s.size() * 2));
    qToBigEndian<char16_t>(s.utf16(), s.size(), grow(s.size() * 2));
}

void QtDataStreamBytes::bytes(const QByteArray& b)
{
    if (b.isNull()) {
        number(NullLength);
        return;
    }
    number(quint32(b.size()));
    raw(b);
}
