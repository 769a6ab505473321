#pragma once

#include <QString>

// The bare media type of a Content-Type value, without its parameters, in
// lower case: media types compare without regard to case.
QString mediaTypeOfContentType(const QString& contentType);
