// Another process's image path and command line as /proc gives them (any
// user's process), rebuilt into one command line and split again.
#include "fuzzsupport.h"
#include "processcommandline.h"
#include "qt/process/omxcommandline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const QString image = QString::fromUtf8(input.take(input.byte()));
    const QByteArray arguments = input.rest();
    const QString joined = joinProcessArguments(arguments);
    for (const QString& commandLine : {joined, QString::fromUtf8(arguments)}) {
        const QString rebuilt = rebuildCommandLine(image, commandLine);
        if (image.isEmpty() && rebuilt != commandLine)
            __builtin_trap();
        commandTokenNamesImage(image, commandLine.section(QLatin1Char(' '), 0, 0));
        // No file is looked up for a quoted program; an unquoted one may be, as fromString does.
        if (rebuilt.startsWith(QLatin1Char('"')))
            omxCommandLine::fromString(rebuilt, true);
    }
    return 0;
}
