#pragma once

#include "app/qt/abstracterror.h"

#include <QString>
#include <curl/curl.h>

// The error a web transfer ends with, in the categories the engine decides on:
// Qt's network codes where Qt names the failure (retries and resets depend on
// them), "libcurl" codes otherwise, "HttpError" for final statuses of 400 and more.
namespace WwwErrors {

AbstractError fromCurl(CURLcode code, bool redirectedToUnsupported, bool viaProxy, const QString& text,
                       const char* source, bool proxyWantsCredentials = false);
AbstractError fromHttpStatus(int status, const char* source);
AbstractError downloadError(int code, const char* source);

} // namespace WwwErrors
