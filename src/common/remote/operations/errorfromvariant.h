#pragma once

#include <QVariant>

#include "app/qt/abstracterror.h"

// The "error" of an event: its key/value form, or a plain text from a peer
// that sends only a description (a generic error of code 1 with that text).
AbstractError errorFromVariant(const QVariant& value);
