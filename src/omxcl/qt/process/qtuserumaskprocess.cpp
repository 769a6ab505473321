/*
 * Starts programs under the umask that QtUserFileMode reports. An attached start sets it through a
 * child modifier; a detached one rewrites the QProcess to run /bin/sh, which sets the mask and
 * then becomes the program.
 */
#include "qt/process/qtuserumaskprocess.h"

#include "fs/qt/qtuserfilemode.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <sys/stat.h>

void QtUserUmaskProcess::giveUserUmask(QProcess& process)
{
    // Read in the parent and captured by value, so the forked child has just one umask call to
    // make before exec.
    const mode_t mask = QtUserFileMode::userUmask();
    process.setChildProcessModifier([mask] { ::umask(mask); });
}

bool QtUserUmaskProcess::startDetached(const QString& program, const QStringList& arguments,
                                       const QString& workingDirectory, qint64* pid)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingDirectory);
    return startDetached(process, pid);
}

bool QtUserUmaskProcess::startDetached(QProcess& process, qint64* pid)
{
    const QString program = process.program();
    const QString path = program.contains(QLatin1Char('/')) ? program : QStandardPaths::findExecutable(program);
    // Started as it is, it fails with the system's own reason.
    if (path.isEmpty() || !QFileInfo(path).isExecutable())
        return process.startDetached(pid);
    // Written as four octal digits: a mask of 022 gives "22", padded to "0022".
    const QString mask = QString::number(QtUserFileMode::userUmask() & 0777, 8).rightJustified(4, QLatin1Char('0'));
    // The program and its arguments reach exec as "$0" "$@": never parsed by the shell.
    QStringList shellArguments{QStringLiteral("-c"), QStringLiteral("umask %1 && exec \"$0\" \"$@\"").arg(mask), path};
    shellArguments += process.arguments();
    // The caller's QProcess stays set to the shell afterwards. Since exec keeps the process id,
    // pid names the program itself.
    process.setProgram(QStringLiteral("/bin/sh"));
    process.setArguments(shellArguments);
    return process.startDetached(pid);
}
