/*
 * Converts download ids between Qt containers and the variant lists that messages carry. List
 * input keeps its order, while a QSet gives its ids in no fixed order.
 */
#include "idstovariantlist.h"

QVariantList idsToVariantList(const QSet<qint64>& ids)
{
    QVariantList result;
    result.reserve(ids.size());
    for (qint64 id : ids)
        result.append(QVariant::fromValue<qlonglong>(id));
    return result;
}

QVariantList idsToVariantList(const QList<qint64>& ids)
{
    QVariantList result;
    result.reserve(ids.size());
    for (qint64 id : ids)
        result.append(QVariant::fromValue<qlonglong>(id));
    return result;
}

// An invalid variant, such as the value of a missing key, gives an empty list.
QList<qint64> idsFromVariant(const QVariant& value)
{
    const QVariantList list = value.toList();
    QList<qint64> ids;
    ids.reserve(list.size());
    for (const QVariant& v : list)
        ids.append(v.toLongLong());
    return ids;
}
