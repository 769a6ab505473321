#pragma once

#include <QString>

// How one run of the program is put together: user interface, where the
// engine is, and which engine servers this process offers.
struct AppLaunchMode
{
    bool hasUi = false;
    // 0 this process, 1 another local process, 2 a remote application.
    qint32 connectMode = 0;
    qint32 auxMode = 0;
    QString remoteAppId;
    bool runsBackend = false;
    bool localSocketsServer = false;
    bool remoteControlServer = false;

    // Every start is all-in-one at first; the arguments select nothing.
    static AppLaunchMode fromCommandLine(int argc, char** argv);
    static AppLaunchMode allInOne();
    static AppLaunchMode remoteAppClient(const QString& remoteAppId);
    // The mode of a run: a remote client when a remote application id is
    // asked for (by the request that ended the previous run, else by the INI
    // value), never for a self-test run.
    static AppLaunchMode forRun(bool selfTestRun, const QString& requestedRemoteAppId,
                                const QString& forcedRemoteAppId);

    bool isRemoteAppClient() const;
    bool isEmpty() const;
    // The name the start-up log line gives the mode.
    QString name() const;

    bool operator==(const AppLaunchMode&) const = default;
};
