/*
 * Looks for the caller's marker in the raw arguments, then reads the print option and writes one
 * setting to a stream.
 */
#include "migratorcommand.h"

#include <QCommandLineParser>
#include <cstring>

#include "appimportermarker.h"
#include "app/qt/qtqobjectstracker.h"
#include "settingsmgr.h"
#include "vlt5data.h"

bool MigratorCommand::hasMarker(int argc, const char* const* argv)
{
    for (int i = 0; i < argc; ++i) {
        // Compared whole with strcmp, so a longer argument that merely contains the marker does
        // not count.
        if (argv[i] && std::strcmp(argv[i], AppImporterMarker) == 0)
            return true;
    }
    return false;
}

QString MigratorCommand::printSettingName(const QStringList& arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption option(QStringLiteral("printVlt5Setting"), QStringLiteral("Print VLT5 setting"),
                                    QStringLiteral("VLT5 setting name"), QString());
    parser.addOption(option);
    // parse() only reports errors through its result, where process() would end the program on an
    // unknown option.
    parser.parse(arguments);
    return parser.isSet(option) ? parser.value(option) : QString();
}

void MigratorCommand::printSetting(const QString& name, FILE* out)
{
    auto data = makeTrackedQObject<Vlt5Data>(true);
    if (!data->isValid() || !data->settingsMgr)
        return;
    QByteArray line = data->settingsMgr->textByName(name.toUtf8()).toUtf8();
    line.append('\n');
    std::fwrite(line.constData(), 1, size_t(line.size()), out);
    // Flushed here so that the line has left the buffer when the call returns.
    std::fflush(out);
}
