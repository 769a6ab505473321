#include "appversion.h"

QString appVersionString()
{
    return QStringLiteral(VLT_APP_VERSION);
}
