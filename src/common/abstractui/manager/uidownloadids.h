#pragma once

#include <QList>
#include <QVariantList>

// The download ids of a list from QML or from a peer, in order: whole numbers
// (integers, integral doubles, or texts of digits); anything else is left out.
QList<qint64> downloadIdsFromVariantList(const QVariantList& ids);
