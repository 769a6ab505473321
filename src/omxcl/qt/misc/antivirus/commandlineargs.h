#pragma once

#include <QString>
#include <QStringList>

// true when a user's scanner template holds "%path%"; else error says so.
bool isValidCustomAntivirusArgs(const QString& args, QString& error);
