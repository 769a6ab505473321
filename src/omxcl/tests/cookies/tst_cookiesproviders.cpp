/*
 * Checks how a composite cookie provider hands a query to its members and relays their answers
 * through its own cookiesForUrl signal. The fake member records who asked for what and in which
 * thread, and stays silent until the test calls answer(), so a test decides the order of answers
 * and can let one come after its member was removed. A QSignalSpy on the composite catches what
 * the caller would get, and answers() unpacks the spied arguments into plain structs. Objects here
 * share the test's thread, so signals arrive at once; the cross-thread test alone has to spin the
 * event loop.
 */
#include "inet/qt/download/complexnetworkcookiesprovider.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

namespace {
// A member that answers when the test tells it to.
class FakeCookiesProvider : public AbstractNetworkCookiesProvider
{
    Q_OBJECT
public:
    explicit FakeCookiesProvider(QString source) : m_source(std::move(source)) {}

    void queryForUrl(const QUrl& url) override
    {
        queries << url;
        // Grows in step with queries: entry i of both lists belongs to the same call.
        queryThreads << QThread::currentThread();
    }
    void answer(const QUrl& url, const QByteArray& cookieName, AbstractError error = {})
    {
        // The cookie's value is the same for each answer, so tests tell answers apart by cookie
        // name or by source.
        emit cookiesForUrl(url, {QNetworkCookie(cookieName, "v")}, m_source, error);
    }

    QList<QUrl> queries;
    QList<QThread*> queryThreads;

private:
    QString m_source;
};

using Member = QSharedPointer<FakeCookiesProvider>;

struct Answer
{
    QUrl url;
    QString source;
    int code;
    QByteArray firstCookie;
};

// Relies on the signal's argument order: url, cookies, source, error. A changed signature breaks
// the indexes here without a compile error.
QList<Answer> answers(const QSignalSpy& spy)
{
    QList<Answer> result;
    for (const auto& args : spy) {
        const auto cookies = args.at(1).value<QList<QNetworkCookie>>();
        // An answer without cookies gives an empty name, because first() must not be called on an
        // empty list.
        result.append({args.at(0).toUrl(), args.at(2).toString(), args.at(3).value<AbstractError>().code,
                       cookies.isEmpty() ? QByteArray() : cookies.first().name()});
    }
    return result;
}
}

class TestCookiesProviders : public QObject
{
    Q_OBJECT
private slots:
    void noMembersAnswersWithUnsupported()
    {
        ComplexNetworkCookiesProvider provider;
        QSignalSpy spy(&provider, &AbstractNetworkCookiesProvider::cookiesForUrl);
        const QUrl url("https://video.example/watch");
        provider.queryForUrl(url);
        QCOMPARE(spy.size(), 1); // at once, in the caller's thread
        QCOMPARE(spy.at(0).at(0).toUrl(), url);
        QVERIFY(spy.at(0).at(1).value<QList<QNetworkCookie>>().isEmpty());
        QVERIFY(spy.at(0).at(2).toString().isEmpty());
        const auto error = spy.at(0).at(3).value<AbstractError>();
        QCOMPARE(error.code, 6);
        QCOMPARE(error.category, std::string("GenericError"));
        // Looks for the file name alone, so the rest of the source text may change freely.
        QVERIFY(QString::fromStdString(error.source).contains("complexnetworkcookiesprovider"));
        QVERIFY(error.description.empty());
    }

    void everyMemberAnswerReachesTheCallerOnce()
    {
        ComplexNetworkCookiesProvider provider;
        auto browser = Member::create("browser"), other = Member::create("other");
        provider.addProvider(browser);
        provider.addProvider(other);
        provider.addProvider(browser); // already held
        // A null member must be dropped on adding; the query below still has to reach the two real
        // ones.
        provider.addProvider({});
        QSignalSpy spy(&provider, &AbstractNetworkCookiesProvider::cookiesForUrl);
        const QUrl url("https://a.example/");
        provider.queryForUrl(url);
        // One entry, not two: adding browser a second time did not make it be asked twice.
        QCOMPARE(browser->queries, QList<QUrl>{url});
        QCOMPARE(other->queries, QList<QUrl>{url});

        // The member added last answers first, so the order checked below can't come from the
        // order of adding.
        other->answer(url, "o", genericError(3, "x,1"));
        browser->answer(url, "b");
        const auto got = answers(spy);
        QCOMPARE(got.size(), 2); // in the order the members answer, errors unchanged
        QCOMPARE(got.at(0).source, QString("other"));
        QCOMPARE(got.at(0).code, 3);
        QCOMPARE(got.at(1).source, QString("browser"));
        QCOMPARE(got.at(1).firstCookie, QByteArray("b"));
        QCOMPARE(got.at(1).code, 0);

        provider.queryForUrl(url); // no record of open queries: asked again
        QCOMPARE(browser->queries.size(), 2);
    }

    void addingItselfIsIgnored()
    {
        auto provider = QSharedPointer<ComplexNetworkCookiesProvider>::create();
        // Error 6 below, the answer of a provider without members, shows that the list stayed
        // empty. A provider that held itself would pass the query back to itself.
        provider->addProvider(provider);
        QSignalSpy spy(provider.data(), &AbstractNetworkCookiesProvider::cookiesForUrl);
        provider->queryForUrl(QUrl("https://a.example/"));
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(3).value<AbstractError>().code, 6);
    }

    void removedMemberIsNoLongerHeard()
    {
        ComplexNetworkCookiesProvider provider;
        auto gone = Member::create("gone"), stays = Member::create("stays");
        provider.removeProvider(gone); // never added
        provider.addProvider(gone);
        provider.addProvider(stays);
        const QUrl url("https://a.example/");
        provider.queryForUrl(url);
        provider.removeProvider(gone);
        // The spy starts after the query and the removal, so it counts just the two answers that
        // follow.
        QSignalSpy spy(&provider, &AbstractNetworkCookiesProvider::cookiesForUrl);
        gone->answer(url, "late");
        stays->answer(url, "s");
        QCOMPARE(answers(spy).size(), 1);
        QCOMPARE(answers(spy).at(0).source, QString("stays"));

        provider.removeProvider(stays);
        provider.queryForUrl(url); // empty again: the error answer
        QCOMPARE(answers(spy).last().code, 6);
        // Still the one query from before its removal.
        QCOMPARE(stays->queries.size(), 1);
    }

    void queryFromAnotherThreadIsRepostedHere()
    {
        ComplexNetworkCookiesProvider provider;
        auto member = Member::create("m");
        provider.addProvider(member);
        const QUrl url("https://a.example/");
        QThread* caller = QThread::create([&] { provider.queryForUrl(url); });
        caller->start();
        // wait() blocks this thread without running its events, so a query posted here can't be
        // delivered before the isEmpty() check below.
        caller->wait();
        delete caller;
        QVERIFY(member->queries.isEmpty()); // the call returned before any member was asked
        // Spins the event loop, which is what delivers the posted query.
        QTRY_COMPARE(member->queries, QList<QUrl>{url});
        QCOMPARE(member->queryThreads.first(), QThread::currentThread());
    }
};

QTEST_GUILESS_MAIN(TestCookiesProviders)
#include "tst_cookiesproviders.moc"
