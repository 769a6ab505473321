#pragma once

#include "app/qt/abstracterror.h"

#include <QVariantHash>

// The key/value form of an error as it travels inside other maps:
// "code", "category", "source", "description"; no error is an empty map.
QVariantHash toVariantHash(const AbstractError& error);
// Never fails: missing keys read as 0 or empty texts.
AbstractError errorFromVariantHash(const QVariantHash& hash);
