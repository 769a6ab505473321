/*
 * Starts the crash reporter: it reads the options, makes sure a dialog can be shown, and only then
 * creates the QApplication and runs the dialog, returning 1 if either check fails.
 */
#include "faultsender.h"
#include "faultsendercommandline.h"
#include "faultsenderdisplay.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    // The options first: a crash handler may start the reporter where no
    // display is, and Qt's platform plug-in would abort before they are read.
    QStringList arguments;
    // The program name is copied too, so the options begin at index 1.
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const FaultSenderCommandLine options(arguments);
    if (!options.missingRequired().isEmpty())
        return 1;
    const QString dumpPath = options.value(QStringLiteral("dumpPath"));
    if (const QString reason = FaultSenderDisplay::missingReason(arguments, QProcessEnvironment::systemEnvironment());
        !reason.isEmpty()) {
        std::fprintf(stderr, "faultsender: no display to show the crash dialog on (%s); the dump stays at %s\n",
                     reason.toLocal8Bit().constData(), dumpPath.toLocal8Bit().constData());
        return 1;
    }
    // Has to come before the QApplication, whose constructor loads the platform plug-in;
    // restoreMessages follows once that has succeeded.
    FaultSenderDisplay::exitOnPlatformFailure(dumpPath);
    QApplication app(argc, argv);
    FaultSenderDisplay::restoreMessages();
    // Declared after app, so the dialog is destroyed first, as widgets need a living QApplication.
    FaultSender dialog(dumpPath, options.value(QStringLiteral("url")), options.value(QStringLiteral("appPath")),
                       options.value(QStringLiteral("appName")), options.value(QStringLiteral("appVersion")),
                       options.value(QStringLiteral("appPlatform")), options.value(QStringLiteral("os")),
                       options.value(QStringLiteral("faultModule")), options.value(QStringLiteral("crashAddress")),
                       options.value(QStringLiteral("userAgent")));
    dialog.show();
    return app.exec();
}
