#include "faultsendercommandline.h"

#include "faultsenderoptions.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

FaultSenderCommandLine::FaultSenderCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    for (const FaultSenderOptions::Option& option : FaultSenderOptions::all()) {
        const QString name = FaultSenderOptions::bareName(option);
        parser.addOption(QCommandLineOption(name, option.description, name, QString()));
    }
    // parse, not process: an error ends nothing, and what was read counts
    parser.parse(arguments);
    for (const FaultSenderOptions::Option& option : FaultSenderOptions::all()) {
        const QString name = FaultSenderOptions::bareName(option);
        m_values.insert(name, parser.value(name));
    }
}

QString FaultSenderCommandLine::missingRequired() const
{
    // the order in which the program checks them
    for (const char* name : {"dumpPath", "url", "appName", "appPlatform", "appVersion", "os"}) {
        if (m_values.value(QLatin1String(name)).isEmpty())
            return QLatin1String(name);
    }
    return QString();
}
