#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// A program and its arguments, started directly (never through a shell).
class omxCommandLine
{
public:
    enum Option : unsigned {
        Wait = 0x02,
        Elevated = 0x20, // not available here: such a run always fails
        HideWindow = 0x80,
    };

    // Asked while waiting; true ends the program and the wait.
    using CancelCheck = std::function<bool()>;

    omxCommandLine() = default;
    omxCommandLine(const QString& executable, const QStringList& arguments);

    // Splits a Windows-style command line (as registry values hold it) into the
    // program and the rest. "%NAME%" references are expanded first; a quoted
    // program ends at its closing quote; an unquoted one grows word by word
    // until it names an existing file (also with ".exe") or ends in ".exe".
    // splitArguments: the rest split into arguments (quotes toggle, dropped);
    // otherwise kept as one text, without leading blanks. Runs nothing.
    static omxCommandLine fromString(const QString& commandLine, bool splitArguments);

    QString executable() const { return m_executable; }
    QStringList arguments() const { return m_arguments; }
    bool isEmpty() const { return m_executable.isEmpty(); }

    // True when the program was started (and, with Wait, has ended).
    bool execute(unsigned options, int* exitCode = nullptr, qint64* processId = nullptr, QString* error = nullptr,
                 const CancelCheck& cancelCheck = {}) const;

private:
    QString m_executable;
    QStringList m_arguments;
};
