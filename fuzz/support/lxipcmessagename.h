#pragma once

#include <QByteArray>
#include <QString>

// The "name" of an LxIpc message as the connection decodes it (CBOR or the
// checked DataStream form), or none.
QString lxipcMessageName(const QByteArray& message, bool cbor);
