#pragma once

#include <QByteArray>

// Which browser started the host, by the kinds the main program knows
// (Firefox 1, Chrome 2, Opera 4, Edge 6, Vivaldi 7, Brave 8; also 0, 3, 5),
// -1 when unknown.
class ParentBrowserDetector
{
public:
    // The base name of the parent process's executable, from /proc.
    static int detect();
    static QByteArray parentExecutableName();
    // The first of the tested words that the name contains decides; case counts.
    static int kindForProcessName(const QByteArray& name);
};
