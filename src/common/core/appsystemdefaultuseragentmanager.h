#pragma once

#include <QDateTime>
#include <QSharedPointer>
#include <functional>

#include "app/qt/qtappsystemdefaultuseragentmanager.h"

class AppMiscData;

// The user agent that downloads imitating the user's browser send: the one a
// browser reported within the last 90 days, else a built-in template.
class AppSystemDefaultUserAgentManager : public QtAppSystemDefaultUserAgentManager
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    static constexpr int MaxAgeDays = 90;

    AppSystemDefaultUserAgentManager(QSharedPointer<AppMiscData> miscData, QObject* parent = nullptr);

    // Tests move time; the default is the current UTC time.
    void setClock(Clock clock);

    QString userAgent() override;
    static QString templateUserAgent();

public slots:
    // Callable from any thread: re-posted to the object's thread.
    void setUserAgent(QString userAgent);

private:
    QSharedPointer<AppMiscData> m_miscData;
    Clock m_clock;
};
