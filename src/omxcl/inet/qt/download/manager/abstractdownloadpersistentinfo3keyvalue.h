#pragma once

#include "inet/qt/download/manager/abstractdownloadpersistentinfo3.h"

#include <QVariantHash>

// The key/value form of a converted-files record with the mask of the parts
// it carries: "mp3" and "mp4" only when selected and not empty, "fields" only
// when not every bit is set.
QVariantHash toVariantHash(const AbstractDownloadPersistentInfo3& info, quint64 fields);
// Fills `fields` only when given: "fields" of the map, else every bit set.
AbstractDownloadPersistentInfo3 persistentInfo3FromVariantHash(const QVariantHash& hash, quint64* fields = nullptr);
