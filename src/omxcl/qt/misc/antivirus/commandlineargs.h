#pragma once

#include <QString>
#include <QStringList>

// Splits a command line into arguments: a space outside quotes separates
// them, other white space only between them; " and ' toggle one quoting state
// and are dropped, text joined to a quoted part staying in its argument; empty
// arguments are dropped; an unbalanced quote runs to the line's end.
QStringList splitCommandLineArgs(const QString& line);

// true when a user's scanner template holds "%path%"; else error says so.
bool isValidCustomAntivirusArgs(const QString& args, QString& error);
