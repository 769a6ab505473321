/*
 * Probes the machine for what a test depends on. The checks return an empty string when the need
 * is met and otherwise a sentence giving the reason.
 */
#include "testrequiredtools.h"

#include <QDBusConnection>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

// Stops at the first missing program, so later ones go unreported until it is there.
QString testMissingTools(const QStringList& programs)
{
    for (const QString& program : programs)
        if (QStandardPaths::findExecutable(program).isEmpty())
            return QStringLiteral("%1 is not on PATH").arg(program);
    return {};
}

QString testPython()
{
    const QString debian = QStringLiteral("/usr/bin/python3");
    return QFileInfo(debian).isExecutable() ? debian : QStandardPaths::findExecutable(QStringLiteral("python3"));
}

QString testMissingPythonModule(const QString& module)
{
    const QString python = testPython();
    if (python.isEmpty())
        return QStringLiteral("python3 is not on PATH");
    QProcess p;
    // Really importing the module also catches one that is installed but broken. Running past 20
    // seconds counts as a failure too.
    p.start(python, {QStringLiteral("-c"), QStringLiteral("import %1").arg(module)});
    if (p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return {};
    return QStringLiteral("%1 cannot import %2").arg(python, module);
}

QString testMissingSessionBus()
{
    return QDBusConnection::sessionBus().isConnected()
        ? QString()
        : QStringLiteral("no session bus (ctest runs the test under dbus-run-session)");
}
