#pragma once

#include <QString>
#include <QStringList>

// An installation of the build as its user meets it: made by `cmake --install`
// or by scripts/package.sh, and what its program folder must hold.
class E2eInstalledTree
{
public:
    E2eInstalledTree() = delete;

    // The programs and libraries of the program folder.
    static QStringList programs();
    static QStringList libraries();

    // `cmake --install` of this build into the prefix.
    static bool cmakeInstall(const QString& prefix, int timeoutMs, QString* output);
    // scripts/package.sh of this build with these arguments; its output lines,
    // the paths it made, in `made`.
    static bool package(const QStringList& arguments, int timeoutMs, QStringList* made, QString* output);

    // The folder holds exactly the programs (executable), the libraries, the
    // translations and `extra`; `why` says what differs.
    static bool holdsTheProgramFolder(const QString& folder, const QStringList& extra, QString* why);
    // Every program and library looks for libraries in its own folder only.
    static bool loadsFromItsOwnFolder(const QString& folder, QString* why);
    // The files a running process has mapped, from its /proc maps.
    static QStringList mappedLibraries(qint64 pid);
    // The live processes that run this file, whoever started them.
    static QList<qint64> processesOf(const QString& program);
    // The whole file; empty when it does not read.
    static QByteArray readFile(const QString& path);
    // A program run to its end: exit code (-1 for none in time), output and error merged.
    static int run(const QString& program, const QStringList& arguments, int timeoutMs, QString* output);
};
