/*
 * Reads the compiler's date and time texts with a fixed English locale, whatever the user's
 * language.
 */
#include "app/cppqmlbuildinfo.h"

#include <QLocale>

namespace CppQmlBuildInfo {

QDateTime parseBuildDateTime(const QString& date, const QString& time)
{
    const QLocale en(QStringLiteral("en_US"));
    // simplified() makes "Dec  7 2026" into "Dec 7 2026", the one-digit day that the second format
    // is for.
    const QString text = date.simplified() + QLatin1Char(' ') + time;
    QDateTime dt = en.toDateTime(text, QStringLiteral("MMM dd yyyy hh:mm:ss"));
    if (!dt.isValid())
        dt = en.toDateTime(text, QStringLiteral("MMM d yyyy hh:mm:ss"));
    return dt;
}

} // namespace CppQmlBuildInfo
