#pragma once

#include <QObject>
#include <QStringList>

// The web browsers the program knows by kind, and the programs that their
// Linux packages install. Values travel in settings and queued calls, so they
// never change.
namespace KnownWebBrowsers {
Q_NAMESPACE

// A fixed type: any int a caller or a stored setting gives is a value, so
// the tests for "no such browser" are defined behaviour.
enum Browser : int
{
    Firefox = 1,
    Chrome = 2,
    Edge = 6,
    Vivaldi = 7,
    Opera = 4,
    Brave = 8,
};
Q_ENUM_NS(Browser)

// The program the browser's own package installs; empty for a kind this
// program has no Linux browser for (0, 3, 5 and unknown values).
QString browserExeName(int browser);
// Every program name the browser goes by, the package's own first; Debian
// ships Chrome's sibling as "chromium" and Firefox as "firefox-esr".
QStringList browserExeNames(int browser);

} // namespace KnownWebBrowsers
