/*
 * Judges from arguments and environment whether a window can open, and turns a fatal Qt message
 * into a notice and a plain exit. missingReason only reads its inputs and changes nothing.
 * exitOnPlatformFailure keeps the dump path and the former handler in file-level variables, which
 * noticeAndExit reads until restoreMessages puts the former handler back.
 */
#include "faultsenderdisplay.h"

#include <QByteArray>

#include <cstdio>
#include <unistd.h>

namespace {

// Set before the handler is installed and already in the local encoding, ready for fprintf.
QByteArray keptDump;
QtMessageHandler previousHandler = nullptr;

void noticeAndExit(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtFatalMsg) {
        if (previousHandler)
            previousHandler(type, context, message);
        return;
    }
    std::fprintf(stderr, "faultsender: %s\nfaultsender: no display to show the crash dialog on; the dump stays at %s\n",
                 message.toLocal8Bit().constData(), keptDump.constData());
    // _exit flushes no stdio buffers and runs no exit handlers, hence the flush by hand. It also
    // ends the process before Qt can abort it.
    std::fflush(stderr);
    ::_exit(1);
}

// The platform Qt will load: "-platform NAME" first, then QT_QPA_PLATFORM;
// its first choice is the one that must work.
QString platformOf(const QStringList& arguments, const QProcessEnvironment& environment)
{
    // The bound leaves out a "-platform" with no value after it.
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i)
        if (arguments.at(i) == QLatin1String("-platform") || arguments.at(i) == QLatin1String("--platform"))
            return arguments.at(i + 1).section(QLatin1Char(':'), 0, 0);
    // "wayland;xcb" gives "wayland", and "xcb:option" gives "xcb".
    return environment.value(QStringLiteral("QT_QPA_PLATFORM")).section(QLatin1Char(';'), 0, 0).section(QLatin1Char(':'), 0, 0);
}

} // namespace

QString FaultSenderDisplay::missingReason(const QStringList& arguments, const QProcessEnvironment& environment)
{
    const bool x11 = !environment.value(QStringLiteral("DISPLAY")).isEmpty();
    const bool wayland = !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty();
    const QString platform = platformOf(arguments, environment);
    if (platform == QLatin1String("xcb"))
        return x11 ? QString() : QStringLiteral("the platform is xcb and DISPLAY is not set");
    if (platform.startsWith(QLatin1String("wayland")))
        return wayland ? QString() : QStringLiteral("the platform is %1 and WAYLAND_DISPLAY is not set").arg(platform);
    // offscreen, vnc, eglfs and the like need no desktop session
    if (!platform.isEmpty())
        return QString();
    return x11 || wayland ? QString() : QStringLiteral("neither DISPLAY nor WAYLAND_DISPLAY is set");
}

void FaultSenderDisplay::exitOnPlatformFailure(const QString& dumpPath)
{
    keptDump = dumpPath.toLocal8Bit();
    previousHandler = qInstallMessageHandler(noticeAndExit);
}

void FaultSenderDisplay::restoreMessages()
{
    qInstallMessageHandler(previousHandler);
    previousHandler = nullptr;
}
