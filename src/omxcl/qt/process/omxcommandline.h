#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "update/qt/omxserializable.h"

// A program and its arguments, started directly (never through a shell).
class omxCommandLine : public omxSerializable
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

    // Splits a command line into the program and the rest. A quoted program
    // ends at its closing quote (none: both parts empty); an unquoted one grows
    // word by word until it names an existing file or a program on PATH (which
    // gives its full path), else it is the whole text. Nothing is expanded.
    // splitArguments: the rest split into arguments (quotes toggle, dropped);
    // otherwise kept as one text, without surrounding blanks. Runs nothing.
    static omxCommandLine fromString(const QString& commandLine, bool splitArguments);
    // The program in double quotes and the arguments, quoted where they hold
    // blanks; the program alone without arguments; empty without a program.
    QString toString() const;
    // The arguments as one text, as toString() writes them.
    QString argumentsText() const;

    // Members "cmdlineEXE" and "cmdlineArgs" (the arguments text).
    bool serialize(omxSerializationIoStream& io, unsigned flags) override;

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
