/*
 * Declares the conversions between a tag and a QVariantHash.
 */
#pragma once

#include "qt/misc/qttaginfo.h"

#include <QVariantHash>

// "name", "color".
QVariantHash toVariantHash(const QtTagInfo& tag);
QtTagInfo tagInfoFromVariantHash(const QVariantHash& hash);
