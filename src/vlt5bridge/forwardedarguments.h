#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The arguments a copy hands on to the current main program: empty ones
// dropped, "--minimized", "-minimized" or "/minimized" (any case) as
// "--hidden", the rest unchanged (8-bit text read as UTF-8).
QStringList forwardedArgumentList(const QList<QByteArray>& argumentsAfterProgram);
// The same as one text: blanks between, a piece with a blank and no leading
// quote in double quotes.
QString forwardedArguments(const QList<QByteArray>& argumentsAfterProgram);
