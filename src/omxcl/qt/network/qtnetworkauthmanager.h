#pragma once

#include "app/qt/qtabstractnetworkpasswordskeeper.h"

#include <QAuthenticator>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <functional>

// Answers the credentials questions of managers, proxies and downloads at
// once, from the stored credentials; with nothing usable it announces the
// question and leaves the authenticator empty, so the request fails and is
// repeated later. A stored password goes to the same request at most five
// times, each within a second of the one before.
class QtNetworkAuthManager : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<qint64()>;  // calendar time in whole seconds

    explicit QtNetworkAuthManager(QSharedPointer<QtAbstractNetworkPasswordsKeeper> keeper,
                                  QObject* parent = nullptr);

    // For tests: the time source of the recent answers.
    void setClock(Clock clock);
    int recentResultsCount() const { return int(m_recent.size()); }

    // Scheme, host and port of a reply's URL; empty for an invalid one.
    static QUrl rootUrlOf(const QUrl& url);

signals:
    void authenticationRequired(QtNetworkAuthScope scope);

public slots:
    void onAuthenticationRequired(QNetworkReply* reply, QAuthenticator* authenticator);
    void onProxyAuthenticationRequired(QNetworkProxy proxy, QAuthenticator* authenticator);
    void onAuthenticationRequired2(QtNetworkAuthScope scope, QAuthenticator* authenticator);

    void cleanupRecentResults();

private:
    struct RecentAuthKey
    {
        QtNetworkAuthScope scope;
        const void* reply = nullptr;
        friend bool operator==(const RecentAuthKey& a, const RecentAuthKey& b)
        {
            return a.reply == b.reply && a.scope == b.scope;
        }
        friend size_t qHash(const RecentAuthKey& key, size_t seed = 0)
        {
            return qHashMulti(seed, key.scope, quintptr(key.reply));
        }
    };
    struct RecentAuthResult
    {
        qint64 lastTime = 0;
        qint32 count = 0;
    };

    void processAuthenticationRequest(const QtNetworkAuthScope& scope, QAuthenticator* authenticator,
                                      const void* reply, bool counted);

    QSharedPointer<QtAbstractNetworkPasswordsKeeper> m_keeper;
    QHash<RecentAuthKey, RecentAuthResult> m_recent;
    QTimer m_cleanupTimer;
    Clock m_clock;
};
