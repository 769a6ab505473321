#pragma once

#include <QDateTime>
#include <QObject>
#include <QSharedPointer>
#include <QUrl>
#include <functional>

class AppMiscData;
class AppServerQueryHelper;
class QTimer;

// Behind the donate banner: shows it once its scheduled time has come, and
// moves the schedule by the user's answer (90 days after a yes, 30 after a
// no, never earlier than it was). The schedule lives in the misc data (without
// it, nothing is stored and the banner starts hidden).
// Main thread.
class CppQmlDonate : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool showDonate READ showDonate NOTIFY showDonateChanged)
public:
    using Clock = std::function<QDateTime()>;
    using UrlOpener = std::function<bool(const QUrl&)>;

    static const char* const DonatePath;
    static constexpr int AcceptedDays = 90;
    static constexpr int DeclinedDays = 30;
    static constexpr int RecalculateIntervalMs = 3600000;

    CppQmlDonate(QSharedPointer<AppMiscData> miscData, QSharedPointer<AppServerQueryHelper> serverQueryHelper,
                 QObject* parent = nullptr);
    // For tests: the time source and what opens the donate page.
    CppQmlDonate(QSharedPointer<AppMiscData> miscData, QSharedPointer<AppServerQueryHelper> serverQueryHelper,
                 Clock clock, UrlOpener urlOpener, QObject* parent = nullptr);
    ~CppQmlDonate() override;

    bool showDonate() const { return m_showDonate; }
    QUrl donateUrl() const;
    QTimer* timer() const { return m_timer; }

signals:
    void showDonateChanged();

public slots:
    void setShowDonateEnabled(bool enabled);
    void onDonateDialogAccepted();
    void onDonateDialogDeclined();
    void calculate();

private:
    QDateTime now() const;

    QSharedPointer<AppMiscData> m_miscData;
    QSharedPointer<AppServerQueryHelper> m_serverQueryHelper;
    Clock m_clock;
    UrlOpener m_urlOpener;
    bool m_enabled = false;
    bool m_showDonate = false;
    QTimer* m_timer = nullptr;
};
