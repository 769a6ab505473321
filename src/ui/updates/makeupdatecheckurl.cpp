/*
 * Joins the parts of the query in a fixed order and attaches them to the service's address.
 */
#include "makeupdatecheckurl.h"

#include <QUrl>

#include "appserverqueryhelper.h"
#include "appservicesaddress.h"
#include "qt/misc/urlschemes.h"
#include "statstosendwithautoupdate.h"

QString makeUpdateCheckUrl(unsigned initiator, unsigned initiatorId, const AppServerQueryHelper* queryHelper,
                           StatsToSendWithAutoUpdate* stats, bool portable)
{
    // Without a helper the query begins at the "&" below.
    QString query = queryHelper ? queryHelper->commonQuery(AppServerQueryHelper::QueryPartAll) : QString();
    query += QStringLiteral("&initiator=") + QString::number(initiator);
    query += QStringLiteral("&initiatorId=") + QString::number(initiatorId);
    if (portable)
        query += QStringLiteral("&portable=1");
    // Added even without statistics: a portable copy with both numbers 0 then ends in
    // "&initiator=0&initiatorId=0&portable=1&".
    query += QLatin1Char('&');
    if (stats)
        query += stats->buildHttpGetParameters();
    const QUrl address(AppServicesAddress::url(QStringLiteral("vlt6/checkupdate/")).toString(), QUrl::TolerantMode);
    return appendUrlQuery(address, query, QUrl::StrictMode).toString(QUrl::FullyEncoded);
}
