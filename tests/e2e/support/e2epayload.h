#pragma once

#include <QByteArray>
#include <QString>

// Bytes that differ from offset to offset, so that a section written at the
// wrong place or twice never compares equal.
QByteArray e2ePayload(qint64 size, quint64 seed);
// The file holds exactly these bytes.
bool e2eFileHolds(const QString& path, const QByteArray& data);
// How much of a file that is allocated whole at its start already holds
// these bytes, counted in 64 KiB chunks (sections land in any order).
qint64 e2eLandedBytes(const QString& path, const QByteArray& data);
