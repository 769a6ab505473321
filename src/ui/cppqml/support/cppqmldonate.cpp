/*
 * Decides whether a donate banner shows, from an enabled flag and a stored date, and opens the
 * donate page when the user agrees. calculate() is the one place that sets m_showDonate: the
 * hourly timer runs it, and the two answers and the enable switch call it after changing what it
 * depends on. The current time and the opening of the page go through callbacks, which the second
 * constructor lets a caller replace.
 */
#include "cppqmldonate.h"

#include "appmiscdata.h"
#include "appserverqueryhelper.h"
#include "appservicesaddress.h"

#include <QDesktopServices>
#include <QTimer>

const char* const CppQmlDonate::DonatePath = "donate.htm";

CppQmlDonate::CppQmlDonate(QSharedPointer<AppMiscData> miscData, QSharedPointer<AppServerQueryHelper> serverQueryHelper,
                           QObject* parent)
    : CppQmlDonate(std::move(miscData), std::move(serverQueryHelper), {}, {}, parent)
{
}

CppQmlDonate::CppQmlDonate(QSharedPointer<AppMiscData> miscData, QSharedPointer<AppServerQueryHelper> serverQueryHelper,
                           Clock clock, UrlOpener urlOpener, QObject* parent)
    : QObject(parent),
      m_miscData(std::move(miscData)),
      m_serverQueryHelper(std::move(serverQueryHelper)),
      m_clock(std::move(clock)),
      m_urlOpener(std::move(urlOpener))
{
    // Filled in here so that onDonateDialogAccepted() can call the opener unchecked; an empty
    // clock is handled in now() instead.
    if (!m_urlOpener)
        m_urlOpener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    // Read before the first calculate(), which depends on it.
    m_enabled = m_miscData && m_miscData->enableShowDonate();
    calculate();
    m_timer = new QTimer(this);
    // The banner can appear up to one hour (3600000 ms) after its scheduled time.
    m_timer->setInterval(RecalculateIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &CppQmlDonate::calculate);
    m_timer->start();
}

CppQmlDonate::~CppQmlDonate() = default;

QDateTime CppQmlDonate::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

void CppQmlDonate::calculate()
{
    const QDateTime scheduled = m_miscData ? m_miscData->scheduledDonateDialogTime() : QDateTime();
    // No stored time counts as due at once, and so does a time equal to now.
    const bool show = m_enabled && (!scheduled.isValid() || scheduled <= now());
    if (show == m_showDonate)
        return;
    m_showDonate = show;
    emit showDonateChanged();
}

QUrl CppQmlDonate::donateUrl() const
{
    QUrl url = AppServicesAddress::url(QString::fromLatin1(DonatePath));
    QString query = QStringLiteral("from=%1").arg(QStringLiteral("vlt"));
    if (m_serverQueryHelper) {
        const QString common = m_serverQueryHelper->commonQuery(5);
        // A common query of "a=1" gives "from=vlt&a=1"; an empty one must not leave a trailing
        // '&'.
        if (!common.isEmpty())
            query += QLatin1Char('&') + common;
    }
    AppServicesAddress::appendQuery(url, query);
    return url;
}

void CppQmlDonate::onDonateDialogAccepted()
{
    if (m_miscData)
        m_miscData->setScheduledDonateDialogTime(now().addDays(AcceptedDays));
    // Comes before the page is opened, so with a stored schedule the banner is already hidden when
    // the opener runs.
    calculate();
    m_urlOpener(donateUrl());
}

void CppQmlDonate::onDonateDialogDeclined()
{
    const QDateTime candidate = now().addDays(DeclinedDays);
    const QDateTime scheduled = m_miscData ? m_miscData->scheduledDonateDialogTime() : QDateTime();
    // With 60 days still to go, a decline offers 30 and changes nothing; with 10 to go, it moves
    // the schedule to 30.
    if (m_miscData && (!scheduled.isValid() || candidate > scheduled))
        m_miscData->setScheduledDonateDialogTime(candidate);
    calculate();
}

void CppQmlDonate::setShowDonateEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    // Kept here as well as in the misc data, so the switch also works when there is nowhere to
    // store it.
    m_enabled = enabled;
    if (m_miscData)
        m_miscData->setEnableShowDonate(enabled);
    calculate();
}
