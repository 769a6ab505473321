#pragma once

#include "app/qt/abstracterror.h"

#include <QString>

// The text form in which an error crosses the script boundary:
// "AbstractError:base64:" and the Base64 of a version-18 QDataStream of its
// key/value map. No error is the empty text.
QString serializedErrorText(const AbstractError& error);
// True when the text carries the prefix.
bool isSerializedErrorText(const QString& text);
// False for a text that is not a whole, well-formed serialized error; the
// error is then left as it was.
bool errorFromSerializedText(const QString& text, AbstractError* error);
