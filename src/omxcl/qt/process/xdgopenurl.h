#pragma once

#include <QString>

// True for the addresses handed to a web browser: http, https and ftp.
bool hasWebBrowserScheme(const QString& url);

enum class XdgOpenResult {
    Opened,
    Failed,     // xdg-open ran and did not open it
    NotFound,   // no xdg-open on PATH: the caller may try another way
};

// Opens a web address with xdg-open (found on PATH only, the address as its
// one argument) and waits for its answer. Other schemes: Failed, nothing run.
XdgOpenResult openUrlWithXdgOpen(const QString& url, QString* error = nullptr);
