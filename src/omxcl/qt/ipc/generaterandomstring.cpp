/*
 * Draws each character separately from the system generator; a zero or negative length gives an
 * empty string.
 */
#include "generaterandomstring.h"

#include <QRandomGenerator64>

namespace {
quint32 uniform(QRandomGenerator64* g, quint32 range)
{
    // Scales 32 random bits to 0..range-1 without division: 0x80000000 with range 10 gives 5.
    return quint32((quint64(g->generate() & 0xffffffffu) * range) >> 32);
}
}

QString generateRandomString(int length)
{
    QRandomGenerator64* g = QRandomGenerator64::system();
    QString s;
    s.reserve(qMax(length, 0));
    for (int i = 0; i < length; ++i) {
        const quint32 kind = quint32(g->generate() & 0xffffffffu) >> 30;
        if (kind == 0)
            s.append(QChar(u'0' + uniform(g, 10)));
        else
            s.append(QChar(u'a' + uniform(g, 26)));
    }
    return s;
}
