#pragma once

#include "inet/qt/download/abstractdownloadpersistentinfo.h"
#include "inet/qt/download/manager/abstractdownloadruntimeinfo.h"

#include <QByteArray>
#include <QDataStream>
#include <QList>
#include <QString>
#include <utility>

// Many records as one byte string (a mirror's snapshot batch, a hand-over's
// links): a count, then each record's id and fields in a fixed order, with no
// keys, so that neither end builds a map per record. Numbers are big-endian
// and text UTF-16 after its byte count, as QDataStream writes them; the rare
// maps of values are in their QDataStream form after a byte count. Each record
// reads back as its key/value form would.
namespace CompactDownloadRecords {
// The form this build writes and reads; the reader's peer names it beside the bytes.
constexpr int Form = 1;
// Of the maps of values inside.
constexpr QDataStream::Version StreamVersion = QDataStream::Qt_5_12;
// The count in front of the records.
constexpr qsizetype HeaderBytes = 4;

QByteArray begin();
void setCount(QByteArray& blob, quint32 count);

// Appends a record to a batch's bytes.
void write(QByteArray& blob, qint64 id, const AbstractDownloadPersistentInfo& info);
void write(QByteArray& blob, qint64 id, const AbstractDownloadRunTimeInfo& info);

// The whole byte string or nothing: false, with `why`, when it is cut short,
// malformed, or holds more or fewer records than its count.
bool read(const QByteArray& blob, QList<std::pair<qint64, AbstractDownloadPersistentInfo>>* records, QString* why);
bool read(const QByteArray& blob, QList<std::pair<qint64, AbstractDownloadRunTimeInfo>>* records, QString* why);
} // namespace CompactDownloadRecords
