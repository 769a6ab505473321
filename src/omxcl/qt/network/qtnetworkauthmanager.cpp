/*
 * Fills in an authenticator from stored credentials or, when those are missing, refused or used
 * too often, emits a signal with the scope that needs them. The three slots reduce their question
 * to a scope and pass it to one common routine, which limits repeats for replies and proxies but
 * not for the third slot. The counts live in a table that a repeating timer prunes.
 */
#include "qt/network/qtnetworkauthmanager.h"

#include "qt/network/networkproxyauthscopeurl.h"

#include <QDateTime>

namespace {
constexpr int MaxAutomaticAnswers = 5;
constexpr qint64 RepeatWithinSeconds = 1;
constexpr qint64 RecentResultLifeSeconds = 180;
}

QtNetworkAuthManager::QtNetworkAuthManager(QSharedPointer<QtAbstractNetworkPasswordsKeeper> keeper, QObject* parent)
    : QObject(parent), m_keeper(std::move(keeper)), m_cleanupTimer(this),
      m_clock([] { return QDateTime::currentSecsSinceEpoch(); })
{
    m_cleanupTimer.setInterval(30000);
    connect(&m_cleanupTimer, &QTimer::timeout, this, &QtNetworkAuthManager::cleanupRecentResults);
    m_cleanupTimer.start();
}

void QtNetworkAuthManager::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

QUrl QtNetworkAuthManager::rootUrlOf(const QUrl& url)
{
    if (!url.isValid())
        return QUrl();
    return url.adjusted(QUrl::RemovePassword | QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery |
                        QUrl::RemoveFragment);
}

void QtNetworkAuthManager::onAuthenticationRequired(QNetworkReply* reply, QAuthenticator* authenticator)
{
    const QtNetworkAuthScope scope(false, reply ? rootUrlOf(reply->url()) : QUrl(), authenticator->realm());
    processAuthenticationRequest(scope, authenticator, reply, true);
}

void QtNetworkAuthManager::onProxyAuthenticationRequired(QNetworkProxy proxy, QAuthenticator* authenticator)
{
    // A proxy without a host has nobody to hand credentials to.
    if (proxy.hostName().isEmpty())
        return;
    const QtNetworkAuthScope scope(true, networkProxyAuthScopeUrl(proxy), authenticator->realm());
    // Without a reply the key is the scope alone, so requests with the same proxy scope share one
    // count.
    processAuthenticationRequest(scope, authenticator, nullptr, true);
}

void QtNetworkAuthManager::onAuthenticationRequired2(QtNetworkAuthScope scope, QAuthenticator* authenticator)
{
    processAuthenticationRequest(scope, authenticator, nullptr, false);
}

void QtNetworkAuthManager::processAuthenticationRequest(const QtNetworkAuthScope& scope,
                                                        QAuthenticator* authenticator, const void* reply,
                                                        bool counted)
{
    QtNetworkAuthRecord record = m_keeper ? m_keeper->auth(scope, false) : QtNetworkAuthRecord();
    // The server refused exactly these already: ask the user.
    if (!record.isEmpty() && record.user == authenticator->user() && record.password == authenticator->password())
        record = QtNetworkAuthRecord();
    // An uncounted question skips the repeat limit; only the comparison above stops the same
    // password from going out again.
    if (!record.isEmpty() && !counted) {
        authenticator->setUser(record.user);
        authenticator->setPassword(record.password);
        return;
    }
    const RecentAuthKey key{scope, reply};
    if (!record.isEmpty()) {
        const qint64 now = m_clock();
        auto it = m_recent.find(key);
        // The clock has whole seconds: after an answer at 100, a question at 101 is answered and
        // one at 102 is not. Five quick answers bring the count to 5, and the sixth question is
        // spent.
        const bool spent =
            it != m_recent.end() && (it->count >= MaxAutomaticAnswers || now - it->lastTime > RepeatWithinSeconds);
        if (!spent) {
            RecentAuthResult& result = m_recent[key];
            result.lastTime = now;
            ++result.count;
            authenticator->setUser(record.user);
            authenticator->setPassword(record.password);
            return;
        }
    }
    // Forgetting the count lets stored credentials, perhaps new ones by then, be tried afresh for
    // this key.
    m_recent.remove(key);
    emit authenticationRequired(scope);
}

void QtNetworkAuthManager::cleanupRecentResults()
{
    const qint64 now = m_clock();
    // An entry last used at second 100 goes at the first run from 280 on.
    m_recent.removeIf([&](const auto& it) { return now - it.value().lastTime >= RecentResultLifeSeconds; });
}
