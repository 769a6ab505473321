#pragma once

#include <QString>
#include <QStringList>

class QProcess;

// The program runs under umask 077 (its own files are private); what it starts
// for the user (ffmpeg writing a converted download, the file opener, a browser,
// the user's own program) makes the user's files, so it runs under the umask
// the user started the program with.
class QtUserUmaskProcess
{
public:
    QtUserUmaskProcess() = delete;

    // For QProcess::start(): the child sets the user's umask before exec.
    static void giveUserUmask(QProcess& process);
    // QProcess::startDetached() with the user's umask (Qt 6.4 runs no child
    // modifier there): through /bin/sh, which sets it and execs the program
    // with the arguments untouched. A program not found or not executable
    // fails as QProcess reports it.
    static bool startDetached(const QString& program, const QStringList& arguments,
                              const QString& workingDirectory = QString(), qint64* pid = nullptr);
    // The same for a process set up with its program, arguments, folder and files.
    static bool startDetached(QProcess& process, qint64* pid = nullptr);
};
