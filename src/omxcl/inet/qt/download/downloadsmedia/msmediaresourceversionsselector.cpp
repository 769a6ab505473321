/*
 * Reads a media date by trying one text format after another, moving on only while no valid date
 * has come out.
 */
#include "msmediaresourceversionsselector.h"

#include <QRegularExpression>

MsMediaResourceVersionsSelector::MsMediaResourceVersionsSelector(QObject* parent)
    : AbstractDownloadResourceVersionSelector(parent)
{
}

MsMediaResourceVersionsSelector::~MsMediaResourceVersionsSelector() = default;

QDateTime MsMediaResourceVersionsSelector::mediaDateFromText(const QString& text, bool tryEightDigits)
{
    if (text.isEmpty())
        return QDateTime();
    QDateTime date;
    if (tryEightDigits) {
        // "20240315" gives 15 March 2024 at local midnight. "20241345" matches too, but month 13
        // makes the date invalid, so the later formats still get their turn.
        static const QRegularExpression eightDigits(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})$"));
        const QRegularExpressionMatch m = eightDigits.match(text);
        if (m.hasMatch())
            date = QDateTime(QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()), QTime(0, 0));
    }
    if (!date.isValid())
        date = QDateTime::fromString(text, Qt::ISODate);
    if (!date.isValid()) {
        QString rfc = text;
        // The chopped length counts the space: 3 characters for " UT", 4 for " GMT".
        if (rfc.endsWith(QLatin1String(" UT")))
            rfc.chop(3);
        else if (rfc.endsWith(QLatin1String(" GMT")))
            rfc.chop(4);
        date = QDateTime::fromString(rfc, Qt::RFC2822Date);
    }
    if (!date.isValid())
        date = QDateTime::fromString(text, Qt::TextDate);
    return date;
}
