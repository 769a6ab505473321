/*
 * Keeps the single table of command-line options and strips the dashes from their names.
 */
#include "faultsenderoptions.h"

const QList<FaultSenderOptions::Option>& FaultSenderOptions::all()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers.
    static const QList<Option> options = {
        {QStringLiteral("--dumpPath"), true, QStringLiteral("Path to the dump folder.")},
        {QStringLiteral("--url"), true, QStringLiteral("Url to upload dumps to.")},
        {QStringLiteral("--appPath"), false, QStringLiteral("Path to the crashed app that can be restarted.")},
        {QStringLiteral("--appName"), true, QStringLiteral("Name of the crashed application.")},
        {QStringLiteral("--appVersion"), true, QStringLiteral("Version of the application.")},
        {QStringLiteral("--appPlatform"), true, QStringLiteral("Architecture.")},
        {QStringLiteral("--os"), true, QStringLiteral("User's operating system.")},
        {QStringLiteral("--faultModule"), false, QStringLiteral("Fault module name.")},
        {QStringLiteral("--crashAddress"), false, QStringLiteral("Crash address.")},
        {QStringLiteral("--userAgent"), false, QStringLiteral("User-Agent string.")},
    };
    return options;
}

QString FaultSenderOptions::bareName(const Option& option)
{
    // "--dumpPath" becomes "dumpPath", the form in which main asks for values; a name without the
    // two dashes comes back unchanged.
    return option.name.startsWith(QLatin1String("--")) ? option.name.mid(2) : option.name;
}
