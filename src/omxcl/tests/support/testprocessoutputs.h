#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QProcess;

// The standard output and error of the programs a test starts, kept in files
// of a folder that goes with the test. A failed test shows them in its own
// output, so that an exit code nobody expected says why (a sanitizer's
// report, a Qt warning, an abort's message).
class TestProcessOutputs
{
public:
    // Before the start: the process writes to two new files named after `name` in the folder.
    void redirect(QProcess& process, const QString& folder, const QString& name);
    // What it has written so far; empty for a process that was not redirected.
    static QByteArray standardOutput(const QProcess& process);
    static QByteArray standardError(const QProcess& process);
    // Called where the folder is about to go: the tail of every non-empty file,
    // as warnings, when the running test has failed.
    void showIfTestFailed(int linesPerFile = 150) const;
    QStringList files() const { return m_files; }

private:
    QStringList m_files;
};
