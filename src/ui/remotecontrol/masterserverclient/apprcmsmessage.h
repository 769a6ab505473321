#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantHash>

#include "app/qt/abstracterror.h"

// Readers of master-server message values: a value of another type than the
// protocol names reads as the empty value, so that nothing is guessed from a
// malformed message.
namespace AppRcMsMessage {

QString text(const QVariantHash& message, const char* key);
QByteArray bytes(const QVariantHash& message, const char* key);
bool flag(const QVariantHash& message, const char* key);
qint64 integer(const QVariantHash& message, const char* key);
// The low 16 bits of an integer value.
quint16 port(const QVariantHash& message, const char* key);
// True when the message has an "error" key, whatever its value: its presence
// alone marks a failure.
bool hasError(const QVariantHash& message);
// The error of a failed reply: a present "error" that reads as code 0 (empty,
// or not a map) still gives a failure code, so callers never see success.
AbstractError failure(const QVariantHash& message);
// Code 0 when "error" is absent, empty or not a map.
AbstractError error(const QVariantHash& message);

} // namespace AppRcMsMessage
