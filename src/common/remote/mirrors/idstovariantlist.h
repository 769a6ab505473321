#pragma once

#include <QList>
#include <QSet>
#include <QVariant>
#include <QVariantList>

// Download ids as messages carry them: one qlonglong per id.
QVariantList idsToVariantList(const QSet<qint64>& ids);
QVariantList idsToVariantList(const QList<qint64>& ids);
// Every element converted with toLongLong, in list order.
QList<qint64> idsFromVariant(const QVariant& value);
