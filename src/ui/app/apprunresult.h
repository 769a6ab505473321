#pragma once

#include <QString>
#include <QStringList>

// How one run of the application ended and what the process does next.
struct AppRunResult
{
    explicit AppRunResult(int code = 0) : exitCode(code) {}

    bool needsAnotherRun() const { return runSelfTest || connectToRemoteApp || runAgain; }

    qint32 exitCode = 0;
    bool startNewProcess = false;
    QString program;
    QStringList arguments;
    bool runSelfTest = false;
    bool connectToRemoteApp = false;
    QString remoteAppId;
    bool runAgain = false;
};
