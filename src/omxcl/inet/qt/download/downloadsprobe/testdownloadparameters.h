#pragma once

#include "app/qt/abstracterror.h"

#include <QString>
#include <QUrl>

// What a test URL asks for: test://dsd/<name>?size=10m&from=2m&to=100k&interval=3s
struct TestDownloadParameters
{
    int kind = 0;  // 1 once a URL was parsed
    qint64 size = -1;
    qint64 from = -1;
    qint64 to = -1;
    int interval = -1;

    bool isValid() const { return kind == 1 && from != -1 && to != -1 && from > to && interval > 0; }

    // On failure `out` is left as it was.
    static AbstractError parse(const QUrl& url, TestDownloadParameters& out);
    // "10", "10k", "2M", "1g"; false for anything else or a value beyond qint64.
    static bool parseAmount(const QString& text, qint64& value);
    // "90", "90s", "2m", "1h"; false for anything else or a value beyond int.
    static bool parseInterval(const QString& text, int& value);
};

// Errors of test downloads: GenericError with the source tag of testdownload.
AbstractError testDownloadError(int code, int line);
