#pragma once

#include <QString>

// Takes secrets out of a log line before it reaches a file: the user
// information of URLs, the values of Authorization, Proxy-Authorization,
// Cookie and Set-Cookie headers and of password-like settings. Runs on every
// line the logger writes, so no caller can forget it.
class QtAppLogRedactor
{
public:
    QtAppLogRedactor() = delete;

    static QString redacted(const QString& line);
    // What stands in place of a secret.
    static constexpr char Mask[] = "***";
};
