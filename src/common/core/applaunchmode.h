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

    // "-service" makes the engine server; any other start is all-in-one at
    // first (the settings may make it a frontend later, in forRun).
    static AppLaunchMode fromCommandLine(int argc, char** argv);
    static AppLaunchMode allInOne();
    // An engine served to the user interfaces of other local processes, with
    // no window or tray.
    static AppLaunchMode backend();
    // A user interface whose engine is another local process, started by its
    // launcher when none answers.
    static AppLaunchMode localEngineFrontend();
    static AppLaunchMode remoteAppClient(const QString& remoteAppId);
    // The mode of a run with a user interface: a remote client when a remote
    // application id is asked for (by the request that ended the previous
    // run, else by the INI value), else a frontend of a local engine process
    // when the INI value "localSocketsClient" says so; never for a self-test.
    static AppLaunchMode forRun(bool selfTestRun, const QString& requestedRemoteAppId,
                                const QString& forcedRemoteAppId, bool localSocketsClient = false);
    // The same for a start whose arguments gave `started`: a start without a
    // window ("-service") stays what it is, whatever the settings say.
    static AppLaunchMode forRun(const AppLaunchMode& started, bool selfTestRun, const QString& requestedRemoteAppId,
                                const QString& forcedRemoteAppId, bool localSocketsClient);

    bool isRemoteAppClient() const;
    bool isEmpty() const;
    // The name the start-up log line gives the mode.
    QString name() const;

    bool operator==(const AppLaunchMode&) const = default;
};
