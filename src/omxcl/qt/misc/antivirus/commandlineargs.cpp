/*
 * Accepts a template by one plain, case-sensitive search for the placeholder; error is written
 * only on refusal.
 */
#include "commandlineargs.h"

#include <QCoreApplication>

bool isValidCustomAntivirusArgs(const QString& args, QString& error)
{
    if (args.contains(QLatin1String("%path%")))
        return true;
    error = QCoreApplication::translate("QtStandardAntivirusManager", "Missing %path% parameter.");
    return false;
}
