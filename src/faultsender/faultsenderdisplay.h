#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Whether the dialog has somewhere to show. Qt aborts the process when its
// platform plug-in finds no display, so the reporter asks before any window.
class FaultSenderDisplay
{
public:
    // Why no window can open, as a sentence; empty when one can.
    static QString missingReason(const QStringList& arguments, const QProcessEnvironment& environment);
    // Until the application object stands, a fatal message of Qt's (a display
    // named but not answering) ends the process with exit code 1 instead of a
    // signal, the dump left in place.
    static void exitOnPlatformFailure(const QString& dumpPath);
    static void restoreMessages();
};
