#pragma once

#include <QList>
#include <QVariant>

// Download ids of an event list. An element that is no number names no
// download: it is skipped, the list logged once under `owner`, never kept as 0.
QList<qint64> readEventDownloadIds(const QVariant& list, const char* owner);
// One id of an event; false when it is missing or no number.
bool readEventDownloadId(const QVariant& value, qint64* id);
