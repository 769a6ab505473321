/*
 * Answers with the last user agent a browser reported while it is recent enough, else with a fixed
 * template. The text and its time live in AppMiscData, so age is judged anew on each userAgent
 * call and no timer is needed. setUserAgent does its work in the object's own thread.
 */
#include "appsystemdefaultuseragentmanager.h"

#include <QThread>

#include "appmiscdata.h"

AppSystemDefaultUserAgentManager::AppSystemDefaultUserAgentManager(QSharedPointer<AppMiscData> miscData,
                                                                   QObject* parent)
    : QtAppSystemDefaultUserAgentManager(parent), m_miscData(std::move(miscData)),
      m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
}

void AppSystemDefaultUserAgentManager::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

QString AppSystemDefaultUserAgentManager::templateUserAgent()
{
    return QStringLiteral("Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
                          "Chrome/114.0.0.0 Safari/537.36");
}

QString AppSystemDefaultUserAgentManager::userAgent()
{
    if (m_miscData) {
        const auto [text, time] = m_miscData->lastWebBrowserUserAgent();
        const QDateTime now = m_clock();
        // Whole days, rounded down: 89 days and 23 hours count as 89 and pass, exactly 90 days do
        // not. A time equal to or later than now is refused, as after the clock was set back.
        if (!text.isEmpty() && time.isValid() && now > time && time.msecsTo(now) / 86400000 < MaxAgeDays)
            return text;
    }
    return templateUserAgent();
}

void AppSystemDefaultUserAgentManager::setUserAgent(QString userAgent)
{
    if (thread() != QThread::currentThread()) {
        QMetaObject::invokeMethod(this, "setUserAgent", Qt::QueuedConnection, Q_ARG(QString, userAgent));
        return;
    }
    // Compared before storing, with the agent in effect, so repeating an expired text counts as a
    // change. The time is renewed even when the text is the same.
    const bool changed = userAgent != this->userAgent();
    if (m_miscData)
        m_miscData->setLastWebBrowserUserAgent(userAgent, m_clock());
    if (changed)
        emit userAgentChanged();
}
