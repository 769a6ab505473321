#include "applaunchmode.h"

AppLaunchMode AppLaunchMode::fromCommandLine(int argc, char** argv)
{
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    return allInOne();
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
                                    const QString& forcedRemoteAppId)
{
    AppLaunchMode mode = allInOne();
    if (selfTestRun || !mode.hasUi)
        return mode;
    const QString id = requestedRemoteAppId.isEmpty() ? forcedRemoteAppId : requestedRemoteAppId;
    return id.isEmpty() ? mode : remoteAppClient(id);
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
    if (isRemoteAppClient())
        return QStringLiteral("remote app client");
    return hasUi ? QStringLiteral("frontend") : QStringLiteral("backend");
}
