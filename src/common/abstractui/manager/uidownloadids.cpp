/*
 * Converts loosely typed ids to qint64 and refuses a value rather than round or wrap it.
 */
#include "manager/uidownloadids.h"

#include <QMetaType>
#include <cmath>
#include <limits>

namespace {

bool toDownloadId(const QVariant& v, qint64& id)
{
    bool ok = false;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        id = v.toLongLong(&ok);
        return ok;
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        id = v.toLongLong(&ok);
        // The conversion to signed may wrap a value above the qint64 maximum to a negative id, so
        // the unsigned value is checked as well.
        return ok && v.toULongLong() <= quint64(std::numeric_limits<qint64>::max());
    case QMetaType::Double:
    case QMetaType::Float: {
        // 5.0 gives 5, while 5.5, infinity and NaN are refused.
        const double d = v.toDouble();
        // 2^63 is the first double past the range.
        if (!std::isfinite(d) || d != std::trunc(d) || d < -9.2233720368547758e18 || d >= 9.2233720368547758e18)
            return false;
        id = qint64(d);
        return true;
    }
    case QMetaType::QString:
        id = v.toString().trimmed().toLongLong(&ok);
        return ok;
    default:
        return false;
    }
}

} // namespace

QList<qint64> downloadIdsFromVariantList(const QVariantList& ids)
{
    QList<qint64> result;
    result.reserve(ids.size());
    for (const QVariant& v : ids) {
        qint64 id = 0;
        // Refused entries leave no gap, so positions in the result may differ from those in ids.
        if (toDownloadId(v, id))
            result.append(id);
    }
    return result;
}
