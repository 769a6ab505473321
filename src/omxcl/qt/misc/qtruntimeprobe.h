#pragma once

#include <QString>
#include <QStringList>

// Plain runs of outside runtimes to learn about them: never sandboxed, never queued.
class QtRuntimeProbe
{
public:
    static constexpr int kTimeoutMs = 30000;

    // Trimmed merged output of the program, empty when it does not start or end in time.
    static QString output(const QString& program, const QStringList& args);
    // The first capture of pattern at the start of the "--version" reply, empty without a match.
    static QString version(const QString& program, const QString& logClass, const QString& runtimeName,
                           const class QRegularExpression& pattern);
};
