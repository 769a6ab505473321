#pragma once

#include <QByteArray>
#include <QSharedPointer>

class QtAbstractLxIpcPart;

// Hands one byte message, as the framing cuts it, to a connection end over a
// fake socket with `root` as its root part, and lets the parts' answers go.
void lxipcFeedMessage(const QSharedPointer<QtAbstractLxIpcPart>& root, bool cbor, const QByteArray& message);
