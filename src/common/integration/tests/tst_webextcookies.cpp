/*
 * Tests how WebExtensionNetworkCookiesProvider asks a browser extension for a page's cookies over
 * a JSON channel, and how it answers, caches, refuses and times out. init() builds a new fake
 * channel, provider and spy for each run; a test then calls queryForUrl(), plays the extension's
 * reply through the fake and reads the recorded cookiesForUrl emission. Queries made through
 * m_provider are counted by hand in m_queries, which cleanup() compares with the number of
 * answers. The cache's time is m_now, moved by the tests, while the query time-out runs in real
 * time.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include "abstractjsonrequestsmanager.h"
#include "remotejsonrequestsmanager.h"
#include "testlogcapture.h"
#include "webextensionnetworkcookiesprovider.h"

namespace {
// The channel as the provider sees it: records sends; the test answers.
class FakeJsonRequestsManager : public AbstractJsonRequestsManager
{
    Q_OBJECT
public:
    // One recorded send(). The field order must follow the braces in send(), which fill it by
    // position.
    struct Sent
    {
        qint64 id;
        QString json;
        bool isRequest;
        bool forced;
        int minimumApiVersion;
    };

    qint64 nextId() override { return m_next++; }
    void send(qint64 id, QString json, bool isRequest, bool forced, int minimumApiVersion) override
    {
        // Recorded before the failure is signalled, so a failed send still counts in sent;
        // noHostConnectedFailsAtOnce() relies on that.
        sent.append({id, json, isRequest, forced, minimumApiVersion});
        // A directly connected slot runs inside this emit, so the provider can hear of the failure
        // before its own call of send() returns.
        if (failSends)
            emit sendFailed(id, json, isRequest);
    }
    // The false marks the message as an answer, not a request from the host;
    // timeOutAndLateReplies() emits the signal itself to try the other case.
    void reply(qint64 id, const QString& json) { emit received(id, json, false); }
    // Answers the newest query only and needs at least one send, as last() may not be called on an
    // empty list. To answer an older query, keep its id and use reply().
    void replyLast(const QJsonObject& o)
    {
        reply(sent.last().id, QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
    }

    QList<Sent> sent;
    bool failSends = false;

private:
    qint64 m_next = 1;
};

// A successful reply: the empty "error" means success. It has no "source", for which the tests
// expect the provider to report "webextension".
QJsonObject okReply(const QJsonArray& cookies)
{
    return {{"type", "query_cookies"}, {"error", ""}, {"cookies", cookies}};
}

struct Answer
{
    QUrl url;
    QList<QNetworkCookie> cookies;
    QString source;
    AbstractError error;
};

// The indexes follow the signal's argument order. QVariant::value() gives a default-constructed
// object when the stored type differs, so a changed signal would show up here as empty cookies or
// error code 0, not as a crash.
Answer answerAt(const QSignalSpy& spy, int i)
{
    const QList<QVariant>& a = spy.at(i);
    return {a.at(0).toUrl(), a.at(1).value<QList<QNetworkCookie>>(), a.at(2).toString(), a.at(3).value<AbstractError>()};
}
} // namespace

// QTest runs the private slots as tests, with init() and cleanup() around each data row. A slot
// ending in _data supplies the rows for the test of the same name.
class TstWebExtCookies : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void replyTable();
    void invalidResponses_data();
    void invalidResponses();
    void largeReply();
    void cacheKeysShareEntries();
    void refusedUrlsAnsweredAtOnce_data();
    void refusedUrlsAnsweredAtOnce();
    void noHostConnectedFailsAtOnce();
    void timeOutAndLateReplies();
    void cacheLifeFollowsUse();
    void queryFromAnotherThread();

private:
    QSharedPointer<FakeJsonRequestsManager> m_manager;
    QSharedPointer<WebExtensionNetworkCookiesProvider> m_provider;
    std::unique_ptr<QSignalSpy> m_answers;
    // Milliseconds. The provider reads it through the lambda set in init(), so raising it ages the
    // cache without waiting.
    qint64 m_now = 0;
    // Raise it with each query made through m_provider, or the count in cleanup() fails.
    int m_queries = 0;
};

void TstWebExtCookies::init()
{
    m_now = 1000000;
    m_queries = 0;
    m_manager = QSharedPointer<FakeJsonRequestsManager>::create();
    m_provider = QSharedPointer<WebExtensionNetworkCookiesProvider>::create(m_manager);
    m_provider->setClock([this] { return m_now; });
    // Attached before any query, because some answers are emitted inside queryForUrl() and a later
    // spy would miss them.
    m_answers = std::make_unique<QSignalSpy>(m_provider.data(), &AbstractNetworkCookiesProvider::cookiesForUrl);
}

// The count is compared only when no query is open and the test has not failed already, since an
// open query rightly has no answer yet.
void TstWebExtCookies::cleanup()
{
    // Exactly one answer per query, whatever the test did.
    if (!QTest::currentTestFailed() && m_provider->pendingQueries() == 0)
        QCOMPARE(m_answers->count(), m_queries);
    m_answers.reset();
    m_provider.reset();
}

void TstWebExtCookies::replyTable()
{
    TestLogCapture log;
    const QUrl url("https://example.com/page?token=urlSecret");
    m_provider->queryForUrl(url);
    ++m_queries;
    QCOMPARE(m_manager->sent.size(), 1);
    const auto& s = m_manager->sent.first();
    // The whole text is compared, so an added key, another key order or a space would fail here.
    QCOMPARE(s.json, QString("{\"type\":\"query_cookies\",\"url\":\"https://example.com/page?token=urlSecret\"}"));
    QVERIFY(s.isRequest && s.forced);
    QCOMPARE(s.minimumApiVersion, 1);
    QCOMPARE(m_answers->count(), 0);

    // Later checks go by position. Items 0 and 1 cover domain, path and flags, item 2 a usable
    // expiry date, and items 3 to 7 the cases that must end as session cookies.
    const QJsonArray cookies{
        QJsonObject{{"name", "hostonly"}, {"value", "cookieSecret"}, {"hostOnly", true}, {"domain", "example.com"}},
        QJsonObject{{"name", "dom"}, {"value", "\u00e9t\u00e9"}, {"domain", ".example.com"}, {"path", "/p"},
                    {"secure", true}, {"httpOnly", true}},
        QJsonObject{{"name", "expiring"}, {"value", "x"}, {"session", false}, {"expirationDate", 1700000000.9}},
        QJsonObject{{"name", "nodate"}, {"value", "x"}, {"session", false}},
        QJsonObject{{"name", "textdate"}, {"value", "x"}, {"session", false}, {"expirationDate", "1700000000"}},
        QJsonObject{{"name", "hugedate"}, {"value", "x"}, {"session", false}, {"expirationDate", 1e300}},
        QJsonObject{{"name", "nullnan"}, {"value", "x"}, {"session", false}, {"expirationDate", QJsonValue()}},
        QJsonObject{{"name", "sessiondate"}, {"value", "x"}, {"expirationDate", 1700000000}},
    };
    QJsonObject reply = okReply(cookies);
    reply.insert("source", "firefox");
    m_manager->replyLast(reply);
    QCOMPARE(m_answers->count(), 1);
    const Answer a = answerAt(*m_answers, 0);
    QCOMPARE(a.url, url);
    QCOMPARE(a.source, QString("firefox"));
    QCOMPARE(a.error.code, 0);
    QCOMPARE(a.cookies.size(), 8);
    // "hostOnly" leaves the domain empty although the reply names example.com; the cookie after it
    // keeps its leading dot.
    QCOMPARE(a.cookies.at(0).domain(), QString());
    QCOMPARE(a.cookies.at(1).domain(), QString(".example.com"));
    // value() holds bytes, so the text is compared as UTF-8: three characters, five bytes.
    QCOMPARE(a.cookies.at(1).value(), QString("\u00e9t\u00e9").toUtf8());
    QCOMPARE(a.cookies.at(1).path(), QString("/p"));
    QVERIFY(a.cookies.at(1).isSecure() && a.cookies.at(1).isHttpOnly());
    QVERIFY(!a.cookies.at(0).isSecure() && !a.cookies.at(0).isHttpOnly());
    const QDateTime expiry = a.cookies.at(2).expirationDate();
    // The fraction is kept: 1700000000.9 s times 1000 is 1700000000900 ms.
    QCOMPARE(expiry.toMSecsSinceEpoch(), 1700000000900LL);
    QCOMPARE(expiry.timeSpec(), Qt::UTC);
    // The date is missing, text, too large or null in items 3 to 6. Item 7 has a good date but
    // lacks "session": false, so the date is not used. None of them may spoil the whole reply.
    for (int i = 3; i < 8; ++i)
        QVERIFY2(a.cookies.at(i).isSessionCookie(), a.cookies.at(i).name().constData());
    // A second reply to the same id is ignored.
    m_manager->replyLast(okReply({}));
    QCOMPARE(m_answers->count(), 1);
    // Ids and counts only: no cookie and no address in the log.
    QTRY_VERIFY_WITH_TIMEOUT(log.text().contains("8 cookies"), 2000);
    // These two checks mean something only after the wait above has seen the provider's line
    // arrive in the log.
    QVERIFY(!log.text().contains("cookieSecret"));
    QVERIFY(!log.text().contains("urlSecret"));
}

void TstWebExtCookies::invalidResponses_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("source");
    const QString bad = "invalid_response";
    QTest::newRow("not json") << "{\"type\":" << bad << "webextension";
    QTest::newRow("array") << "[]" << bad << "webextension";
    QTest::newRow("other type") << "{\"type\":\"other\",\"error\":\"\",\"cookies\":[]}" << bad << "webextension";
    QTest::newRow("no error") << "{\"type\":\"query_cookies\",\"cookies\":[]}" << bad << "webextension";
    QTest::newRow("error not text") << "{\"type\":\"query_cookies\",\"error\":5,\"cookies\":[]}" << bad
                                    << "webextension";
    QTest::newRow("cookies not array") << "{\"type\":\"query_cookies\",\"error\":\"\",\"cookies\":{}}" << bad
                                       << "webextension";
    // One bad cookie spoils the reply: "a" is well formed, but the number in "b" means that
    // neither is handed out. The readable source is still reported.
    QTest::newRow("second cookie numeric value")
        << "{\"type\":\"query_cookies\",\"error\":\"\",\"source\":\"chrome\",\"cookies\":[{\"name\":\"a\",\"value\":"
           "\"1\"},{\"name\":\"b\",\"value\":2}]}"
        << bad << "chrome";
    QTest::newRow("cookie not object") << "{\"type\":\"query_cookies\",\"error\":\"\",\"cookies\":[1]}" << bad
                                       << "webextension";
    // The extension's own error text is passed on, even with no "cookies" in the reply. The source
    // 7 is not text, so the default name is used.
    QTest::newRow("extension's error") << "{\"type\":\"query_cookies\",\"error\":\"not_implemented\",\"source\":7}"
                                       << "not_implemented" << "webextension";
}

void TstWebExtCookies::invalidResponses()
{
    QFETCH(QString, json);
    QFETCH(QString, error);
    QFETCH(QString, source);
    const QUrl url("http://example.com/x");
    m_provider->queryForUrl(url);
    ++m_queries;
    // Sent as raw text, because a row may hold broken JSON that a QJsonObject could not express.
    m_manager->reply(m_manager->sent.last().id, json);
    QCOMPARE(m_answers->count(), 1);
    const Answer a = answerAt(*m_answers, 0);
    QCOMPARE(a.url, url);
    QVERIFY(a.cookies.isEmpty());
    // The code is 1 for every row; only the description tells the failures apart.
    QCOMPARE(a.error.code, 1);
    QCOMPARE(QString::fromStdString(a.error.category), QString("webextension_cookies"));
    QCOMPARE(QString::fromStdString(a.error.description), error);
    QCOMPARE(QString::fromStdString(a.error.source), source);
    QCOMPARE(a.source, source);
    // Failures are not cached: the next query asks again.
    m_provider->queryForUrl(url);
    ++m_queries;
    // A cached failure would have left this at 1.
    QCOMPARE(m_manager->sent.size(), 2);
    m_manager->replyLast(okReply({}));
    QCOMPARE(answerAt(*m_answers, 1).error.code, 0); // "error": "" and no cookies: a success
    QCOMPARE(m_provider->cacheSize(), 1);
}

// Checks that a long reply is neither cut nor reordered: names count from c0, so the last of 10000
// is c9999.
void TstWebExtCookies::largeReply()
{
    QJsonArray many;
    for (int i = 0; i < 10000; ++i)
        many.append(QJsonObject{{"name", QString("c%1").arg(i)}, {"value", "v"}, {"domain", "example.com"}});
    m_provider->queryForUrl(QUrl("https://example.com/"));
    ++m_queries;
    m_manager->replyLast(okReply(many));
    QCOMPARE(m_answers->count(), 1);
    QCOMPARE(answerAt(*m_answers, 0).cookies.size(), 10000);
    QCOMPARE(answerAt(*m_answers, 0).cookies.last().name(), QByteArray("c9999"));
}

void TstWebExtCookies::cacheKeysShareEntries()
{
    // The key keeps scheme, host and path, and drops user info, port, query and fragment.
    QCOMPARE(WebExtensionNetworkCookiesProvider::cookiesCacheKey(QUrl("https://u:p@example.com:8443/a?q=1#f")),
             QUrl("https://example.com/a"));
    // An empty path becomes "/", so both spellings of a site's root share one entry.
    QCOMPARE(WebExtensionNetworkCookiesProvider::cookiesCacheKey(QUrl("https://example.com")),
             QUrl("https://example.com/"));
    m_provider->queryForUrl(QUrl("https://example.com"));
    ++m_queries;
    m_manager->replyLast(okReply({QJsonObject{{"name", "a"}, {"value", "1"}}}));
    const QList<QUrl> variants{QUrl("https://example.com/"), QUrl("https://example.com/?q=2"),
                               QUrl("https://example.com:444/#frag"), QUrl("https://user@example.com/")};
    for (const QUrl& v : variants) {
        m_provider->queryForUrl(v);
        ++m_queries;
        QCOMPARE(m_answers->count(), m_queries); // answered before the call returns
        // The newest answer. For the first variant m_queries is 2, so its answer is at index 1.
        const Answer a = answerAt(*m_answers, m_queries - 1);
        // The answer must carry the URL that was asked for, not the cache key it shares with the
        // others.
        QCOMPARE(a.url, v);
        QCOMPARE(a.cookies.size(), 1);
        QCOMPARE(a.source, QString("webextension"));
    }
    QCOMPARE(m_manager->sent.size(), 1);
    m_provider->queryForUrl(QUrl("https://example.com/other"));
    ++m_queries;
    QCOMPARE(m_manager->sent.size(), 2);
    // Answered so that no query stays open, which would make cleanup() skip its count.
    m_manager->replyLast(okReply({}));
}

void TstWebExtCookies::refusedUrlsAnsweredAtOnce_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::newRow("ftp") << QUrl("ftp://example.com/f");
    QTest::newRow("file") << QUrl("file:///etc/passwd");
    // Parses with a scheme and a path but an empty host.
    QTest::newRow("no host") << QUrl("http:///path");
    QTest::newRow("invalid") << QUrl();
}

void TstWebExtCookies::refusedUrlsAnsweredAtOnce()
{
    QFETCH(QUrl, url);
    m_provider->queryForUrl(url);
    ++m_queries;
    // No event loop has run since the query, so the refusal must have been emitted inside
    // queryForUrl().
    QCOMPARE(m_answers->count(), 1);
    QCOMPARE(QString::fromStdString(answerAt(*m_answers, 0).error.description), QString("invalid_url"));
    QCOMPARE(m_manager->sent.size(), 0);
    QCOMPARE(m_provider->pendingQueries(), 0);
}

void TstWebExtCookies::noHostConnectedFailsAtOnce()
{
    // The real channel with no browser host, then with one part not connected.
    auto channel = QSharedPointer<RemoteJsonRequestsManager>::create(QSharedPointer<std::atomic<qint64>>::create(1));
    WebExtensionNetworkCookiesProvider provider(channel);
    // This provider has its own spy, so its query is not added to m_queries.
    QSignalSpy answers(&provider, &AbstractNetworkCookiesProvider::cookiesForUrl);
    provider.queryForUrl(QUrl("https://example.com/"));
    QCOMPARE(answers.count(), 1);
    QCOMPARE(QString::fromStdString(answers.at(0).at(3).value<AbstractError>().description), QString("send_failed"));
    QCOMPARE(provider.pendingQueries(), 0);
    // Failures are not cached.
    m_manager->failSends = true;
    m_provider->queryForUrl(QUrl("https://example.com/"));
    m_provider->queryForUrl(QUrl("https://example.com/"));
    m_queries += 2;
    QCOMPARE(m_manager->sent.size(), 2);
    QCOMPARE(m_answers->count(), 2);
}

void TstWebExtCookies::timeOutAndLateReplies()
{
    m_provider->setQueryTimeoutMs(30);
    m_provider->queryForUrl(QUrl("https://slow.example/"));
    ++m_queries;
    // Kept so that the late reply below can go to the query that has timed out.
    const qint64 id = m_manager->sent.last().id;
    QTRY_COMPARE_WITH_TIMEOUT(m_answers->count(), 1, 2000);
    QCOMPARE(QString::fromStdString(answerAt(*m_answers, 0).error.description), QString("timed_out"));
    m_manager->reply(id, "{\"type\":\"query_cookies\",\"error\":\"\",\"cookies\":[]}");
    // The fake counts ids up from 1 and never handed this one out.
    m_manager->reply(12345, "{\"type\":\"query_cookies\",\"error\":\"\",\"cookies\":[]}");
    emit m_manager->received(id, "{}", true); // a request from the host is not an answer
    QCOMPARE(m_answers->count(), 1);
    // The late reply must not slip into the cache either.
    QCOMPARE(m_provider->cacheSize(), 0);
    QCOMPARE(WebExtensionNetworkCookiesProvider::DefaultQueryTimeoutMs, 150000);
}

void TstWebExtCookies::cacheLifeFollowsUse()
{
    // Seven minutes. The steps of five below stay within it once, but not twice in a row.
    QCOMPARE(WebExtensionNetworkCookiesProvider::DefaultCacheLifetimeMs, 420000);
    const QUrl used("https://used.example/"), idle("https://idle.example/");
    for (const QUrl& u : {used, idle}) {
        m_provider->queryForUrl(u);
        ++m_queries;
        m_manager->replyLast(okReply({}));
    }
    QCOMPARE(m_manager->sent.size(), 2);
    for (int minute = 5; minute <= 30; minute += 5) {
        m_now += 5 * 60000;
        // The pass the timer would make, run by hand. "used" was last asked for 5 minutes ago and
        // stays; "idle" is 10 minutes old in the second round and goes.
        QMetaObject::invokeMethod(m_provider.data(), "removeExpiredCacheEntries");
        m_provider->queryForUrl(used);
        ++m_queries;
    }
    QCOMPARE(m_manager->sent.size(), 2); // every query answered from the cache
    QCOMPARE(m_provider->cacheSize(), 1); // the idle one was dropped by the cache timer's pass
    m_provider->queryForUrl(idle);
    ++m_queries;
    QCOMPARE(m_manager->sent.size(), 3);
    m_manager->replyLast(okReply({}));
    // A lookup of an entry 7 minutes unused asks again.
    m_now += 7 * 60000;
    // The entry's age is now exactly the lifetime, 7 * 60000 = 420000 ms, so the limit itself
    // counts as expired.
    m_provider->queryForUrl(idle);
    ++m_queries;
    QCOMPARE(m_manager->sent.size(), 4);
    m_manager->replyLast(okReply({}));
}

void TstWebExtCookies::queryFromAnotherThread()
{
    const QUrl url("https://example.com/t");
    std::unique_ptr<QThread> caller(QThread::create([this, url] { m_provider->queryForUrl(url); }));
    caller->start();
    // wait() blocks this thread without running its event loop, so the posted call cannot have
    // been delivered when the next size check is made.
    QVERIFY(caller->wait(2000));
    ++m_queries;
    QCOMPARE(m_manager->sent.size(), 0); // re-posted to the provider's thread
    // Waiting here runs the event loop, which delivers the posted query.
    QTRY_COMPARE_WITH_TIMEOUT(m_manager->sent.size(), 1, 2000);
    m_manager->replyLast(okReply({}));
    QCOMPARE(answerAt(*m_answers, 0).url, url);
}

QTEST_GUILESS_MAIN(TstWebExtCookies)
#include "tst_webextcookies.moc"
