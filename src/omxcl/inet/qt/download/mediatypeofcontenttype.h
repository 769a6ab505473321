#pragma once

#include <QString>

// The bare media type of a Content-Type value, without its parameters and
// trimmed, in the letter case it was written in; empty when there is none.
QString mediaTypeOfContentType(const QString& contentType);
