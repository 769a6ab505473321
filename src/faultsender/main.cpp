#include "faultsender.h"
#include "faultsendercommandline.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const FaultSenderCommandLine options(QCoreApplication::arguments());
    if (!options.missingRequired().isEmpty())
        return 1;
    FaultSender dialog(options.value(QStringLiteral("dumpPath")), options.value(QStringLiteral("url")),
                       options.value(QStringLiteral("appPath")), options.value(QStringLiteral("appName")),
                       options.value(QStringLiteral("appVersion")), options.value(QStringLiteral("appPlatform")),
                       options.value(QStringLiteral("os")), options.value(QStringLiteral("faultModule")),
                       options.value(QStringLiteral("crashAddress")), options.value(QStringLiteral("userAgent")));
    dialog.show();
    return app.exec();
}
