#include "apprcmasterserveraddress.h"

#ifndef VLT_RC_MASTER_HOST
#define VLT_RC_MASTER_HOST "rc.veltrane.org"
#endif

namespace {
QString envText(const char* name)
{
    return QString::fromUtf8(qgetenv(name)).trimmed();
}
} // namespace

// Read each time: tests point them at their own master server.
QString AppRcMasterServerAddress::host()
{
    const QString env = envText("VLT_RC_MASTER_HOST");
    return env.isEmpty() ? QStringLiteral(VLT_RC_MASTER_HOST) : env;
}

quint16 AppRcMasterServerAddress::port()
{
    bool ok = false;
    const uint value = envText("VLT_RC_MASTER_PORT").toUInt(&ok);
    return ok && value > 0 && value <= 0xFFFF ? quint16(value) : DefaultPort;
}

QString AppRcMasterServerAddress::caFile()
{
    const QString env = envText("VLT_RC_CA_FILE");
    return env.isEmpty() ? QString::fromLatin1(BuiltInCaFile) : env;
}
