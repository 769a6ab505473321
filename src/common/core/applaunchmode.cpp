/*
 * Builds the mode of a run from presets, each of which sets only the fields that differ from the
 * defaults. The command line gives a first mode through fromCommandLine; forRun then weighs it
 * against the remote ids and the local sockets choice and returns the mode to use.
 */
#include "applaunchmode.h"

#include <cstring>

AppLaunchMode AppLaunchMode::fromCommandLine(int argc, char** argv)
{
    // Starts at 1 because argv[0] is by convention the program; the argument must match whole, so
    // "-service=1" does not count.
    for (int i = 1; i < argc && argv; ++i)
        if (argv[i] && std::strcmp(argv[i], "-service") == 0)
            return backend();
    return allInOne();
}

AppLaunchMode AppLaunchMode::backend()
{
    AppLaunchMode m;
    m.runsBackend = true;
    m.localSocketsServer = true;
    return m;
}

AppLaunchMode AppLaunchMode::localEngineFrontend()
{
    AppLaunchMode m;
    m.hasUi = true;
    m.connectMode = 1;
    // The backend client module makes an engine launcher.
    m.auxMode = 1;
    return m;
}

AppLaunchMode AppLaunchMode::allInOne()
{
    AppLaunchMode m;
    m.hasUi = true;
    m.runsBackend = true;
    m.remoteControlServer = true;
    return m;
}

AppLaunchMode AppLaunchMode::remoteAppClient(const QString& remoteAppId)
{
    AppLaunchMode m;
    m.hasUi = true;
    m.connectMode = 2;
    m.remoteAppId = remoteAppId;
    return m;
}

AppLaunchMode AppLaunchMode::forRun(bool selfTestRun, const QString& requestedRemoteAppId,
                                    const QString& forcedRemoteAppId, bool localSocketsClient)
{
    AppLaunchMode mode = allInOne();
    if (selfTestRun || !mode.hasUi)
        return mode;
    // The requested id wins: "a" requested and "b" forced gives a client of "a". Either one
    // outranks localSocketsClient.
    const QString id = requestedRemoteAppId.isEmpty() ? forcedRemoteAppId : requestedRemoteAppId;
    if (!id.isEmpty())
        return remoteAppClient(id);
    return localSocketsClient ? localEngineFrontend() : mode;
}

AppLaunchMode AppLaunchMode::forRun(const AppLaunchMode& started, bool selfTestRun,
                                    const QString& requestedRemoteAppId, const QString& forcedRemoteAppId,
                                    bool localSocketsClient)
{
    // Its process has no GUI application object to show a window with.
    if (!started.hasUi)
        return started;
    return forRun(selfTestRun, requestedRemoteAppId, forcedRemoteAppId, localSocketsClient);
}

bool AppLaunchMode::isRemoteAppClient() const
{
    return !runsBackend && hasUi && connectMode == 2 && !remoteAppId.isEmpty();
}

bool AppLaunchMode::isEmpty() const
{
    return !hasUi && !runsBackend;
}

QString AppLaunchMode::name() const
{
    if (hasUi && runsBackend)
        return QStringLiteral("all-in-one");
    // Tested before the plain frontend, since a remote client has a user interface too; with an
    // empty remoteAppId the name is "frontend".
    if (isRemoteAppClient())
        return QStringLiteral("remote app client");
    return hasUi ? QStringLiteral("frontend") : QStringLiteral("backend");
}
