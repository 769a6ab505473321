#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantHash>
#include <utility>

// Reads what a peer sent as records. A list element that is not a map, or
// whose "id" is missing or no number, names no download: it is skipped and
// logged under `owner`, never stored under id 0.
QList<std::pair<qint64, QVariantHash>> readRecordsWithIds(const QVariant& list, const char* owner);
// A snapshot batch is taken whole or not at all: false, with `why`, when
// "infos" is no list or any element names no download.
bool readRecordsStrictly(const QVariant& list, QList<std::pair<qint64, QVariantHash>>* records, QString* why);
// The "id" of an event; false (logged) when it is missing or no number.
bool readEventId(const QVariantHash& hash, const char* owner, qint64* id);
