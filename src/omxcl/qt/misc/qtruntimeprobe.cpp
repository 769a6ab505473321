/*
 * Runs a program synchronously and returns what it printed; version() builds on output() and picks
 * the version out with the caller's pattern.
 */
#include "qt/misc/qtruntimeprobe.h"

#include "qtapplogstream.h"

#include <QProcess>
#include <QRegularExpression>

QString QtRuntimeProbe::output(const QString& program, const QStringList& args)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args, QIODevice::ReadOnly);
    // Blocks the calling thread. On a timeout the QProcess destructor kills the program that is
    // still running.
    if (!process.waitForFinished(kTimeoutMs))
        return {};
    return QString::fromLocal8Bit(process.readAll()).trimmed();
}

QString QtRuntimeProbe::version(const QString& program, const QString& logClass, const QString& runtimeName,
                                const QRegularExpression& pattern)
{
    OMX_LOG_DEFAULT << "[" << logClass << "]: Checking " << runtimeName << " version (" << program << ")";
    const QString reply = output(program, {QStringLiteral("--version")});
    OMX_LOG_DEFAULT << "[" << logClass << "]: Got response from " << runtimeName << ": " << reply;
    const auto m = pattern.match(reply);
    // A pattern without a capture group gives an empty result even when it matches.
    return m.hasMatch() && pattern.captureCount() >= 1 ? m.captured(1) : QString();
}
