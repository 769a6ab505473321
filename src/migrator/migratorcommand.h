#pragma once

#include <QString>
#include <QStringList>
#include <cstdio>

// The steps of migrator's command line that need no application object of
// their own: the caller's marker, the print option and the print itself.
class MigratorCommand
{
public:
    // Exit codes.
    static constexpr int Done = 0;
    static constexpr int NothingImported = 1;
    static constexpr int NoMarker = 2;

    // The marker as one whole argument, anywhere, the program path included.
    static bool hasMarker(int argc, const char* const* argv);
    // The value of "printVlt5Setting"; empty when not given. Parsed leniently:
    // unknown options and positional arguments pass.
    static QString printSettingName(const QStringList& arguments);
    // Prints the previous version's setting and a line end when its data is
    // valid; prints nothing otherwise.
    static void printSetting(const QString& name, FILE* out);
};
