#pragma once

#include <QString>
#include <QStringList>

// Splits a command line into arguments: white space outside quotes separates
// them; " and ' toggle one quoting state and are dropped; empty arguments are
// dropped; an unbalanced quote runs to the line's end.
QStringList splitCommandLineArgs(const QString& line);
