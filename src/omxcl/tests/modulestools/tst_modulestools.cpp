/*
 * Checks how a URL or a stored record ends up with a download module: through the tools object,
 * which asks modules by priority, and through the factory, which picks one module, chooses an id
 * and fills the new download. Fakes stand for the modules, the translator, the checker and the
 * known hosts. ToolsRig ties them together: a test adds its modules first and then calls tools(),
 * which ends the adding phase on the shared keeper. Created downloads can emit credential and host
 * questions, which the rig's managers answer when they are wired in. Two table-driven tests at the
 * end cover isWwwUrl and the source's setUrl.
 */
#include "inet/qt/download/abstractcustomprotocolurltranslator.h"
#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/abstractdownloadmodule.h"
#include "inet/qt/download/abstractdownloadsmoduleskeeper.h"
#include "inet/qt/download/abstractdownloadsmodulestools.h"
#include "inet/qt/download/downloadssimplefactory.h"
#include "qt/misc/abstracturlchecker.h"
#include "qt/misc/urlschemes.h"
#include "qt/network/qtnetworkauthmanager.h"
#include "qt/network/qtnetworkpasswordskeeperinmemory.h"
#include "qt/network/qtnetworksslerrorsmanager.h"

#include <QNetworkCookie>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <functional>

namespace {

// A download that only keeps its record and may refuse it.
class ToolsFakeDownload : public AbstractDownload
{
    Q_OBJECT
public:
    ToolsFakeDownload(qint64 id, QObject* parent, bool refuseInfo)
        : AbstractDownload(id, parent), m_refuseInfo(refuseInfo)
    {
    }
    AbstractNetworkConsumerSettings networkSettings() const override { return {}; }
    NetworkUsageSettings networkUsageSettings() const override { return {}; }
    // Returns a reference, so the empty map has to be a member; a temporary would dangle as soon
    // as the call returned.
    const QtConnectionsMap& connectionsMap() const override { return m_connections; }
    qint64 speed(NetworkTrafficDirection, bool) const override { return 0; }
    AbstractError lastError() const override { return {}; }
    QList<QSslError> lastSslErrors() const override { return {}; }
    QtSslHost lastUnknownSslHost() const override { return {}; }
    QDateTime lastErrorTime() const override { return {}; }
    bool isRunning() const override { return false; }
    const AbstractDownloadPersistentInfo& info() const override { return m_info; }
    bool setInfo(const AbstractDownloadPersistentInfo& info) override
    {
        // A refusal leaves m_info as it was and reports false, which is how a test makes the
        // factory fail after the download object already exists.
        if (m_refuseInfo)
            return false;
        m_info = info;
        return true;
    }
    bool updateInfoFields(const AbstractDownloadPersistentInfo&, qint64, BitFlagsUpdateMode) override { return true; }
    QSet<AbstractDownloadDestinationType> supportedDestinations() override { return {DdtFolder}; }
    bool setWritersThread(QThread*) override { return true; }
    void setSettings(const AbstractDownloadSettings& settings) override { m_settings = settings; }
    const AbstractDownloadSettings& settings() const override { return m_settings; }
    quint64 currentTasks() const override { return 0; }
    TasksProgress tasksProgress() override { return {}; }
    bool isQueryingInfo() const override { return false; }
    bool isStopping() const override { return false; }

    // The two questions as a running download asks them.
    bool askCredentials(const QtNetworkAuthScope& scope)
    {
        // The authenticator lives on this stack frame, so an answer counts only if a directly
        // connected slot fills it in before emit returns. A user name still empty afterwards is
        // read as "nobody answered".
        QAuthenticator authenticator;
        emit authenticationRequired(scope, &authenticator);
        return !authenticator.user().isEmpty();
    }
    bool askUnknownHost(const QtSslHost& host)
    {
        // Starts as false, so with no listener, or one that leaves the flag alone, the host is
        // refused.
        bool accept = false;
        emit sslAcceptUnknownHostRequired(host, &accept);
        return accept;
    }

public slots:
    void setNetworkSettings(const AbstractNetworkConsumerSettings&) override {}
    void setNetworkUsageSettings(const NetworkUsageSettings&) override {}
    void clearLastError() override {}
    void doCommand(AbstractDownloadCommand) override {}

private:
    bool m_refuseInfo;
    AbstractDownloadPersistentInfo m_info;
    AbstractDownloadSettings m_settings;
    QtConnectionsMap m_connections;
};

// A module claiming what its predicate accepts; counts the questions it is asked.
class ToolsFakeModule : public AbstractDownloadModule
{
    Q_OBJECT
public:
    ToolsFakeModule(const QString& uid, int priority, std::function<bool(const QUrl&)> supports)
        : m_uid(uid), m_priority(priority), m_supports(std::move(supports))
    {
    }
    QString uniqueId() override { return m_uid; }
    int supportedSourceCheckPriority() override { return m_priority; }
    using AbstractDownloadModule::supportedSource;
    // Only this URL overload counts. The two overloads taking a download call the predicate
    // directly, so moduleForSource and possibleModulesForSource on a download do not disturb the
    // number a test compares.
    bool supportedSource(const QUrl& url) const override
    {
        ++asked;
        return m_supports(url);
    }
    bool supportedSource(const AbstractDownload* download) const override
    {
        // The null test comes first because the predicate needs the record behind the pointer; a
        // null download is simply unsupported.
        return download && m_supports(download->info().source.url);
    }
    bool isPossiblySupportedSource(const AbstractDownload* download) override
    {
        return download && m_supports(download->info().source.url);
    }
    // The result is owned by the unique_ptr and may have a QObject parent as well. The caller must
    // let the pointer go before the parent dies, or the object would be deleted twice.
    std::unique_ptr<AbstractDownload> createDownload(qint64 id, QObject* parent) override
    {
        if (createsNothing)
            return nullptr;
        return std::make_unique<ToolsFakeDownload>(id, parent, refusesInfo);
    }

    // Mutable because the counting overload is const. It adds up over the life of the module, so
    // tests compare running totals, not counts per call.
    mutable int asked = 0;
    bool createsNothing = false;
    bool refusesInfo = false;

private:
    QString m_uid;
    int m_priority;
    std::function<bool(const QUrl&)> m_supports;
};

class ToolsFakeTranslator : public AbstractCustomProtocolUrlTranslator
{
public:
    QUrl translate(const QUrl& url) override
    {
        if (url.scheme() == QLatin1String("vlt"))
            return QUrl(url.path().mid(1));
        return {};
    }
};

class ToolsFakeChecker : public AbstractUrlChecker
{
public:
    // Judges by host alone, so a test can have a URL refused while every module would still claim
    // it.
    AbstractError check(const QUrl& url, bool) override
    {
        return url.host() == QLatin1String("refused.example") ? AbstractError(2, "UrlChecker", "") : AbstractError();
    }
};

bool any(const QUrl&)
{
    return true;
}
bool never(const QUrl&)
{
    return false;
}
// A plain comparison is enough, as QUrl stores the scheme in lower case.
bool isHttps(const QUrl& url)
{
    return url.scheme() == QLatin1String("https");
}

class ToolsKnownHosts : public QtAbstractKnownSslHostsKeeper
{
public:
    bool isKnownHost(const QtSslHost& host) override { return hosts.contains(host); }
    // Appends without looking for duplicates. Since removeHost does nothing, a host added here
    // stays known for the rest of the test.
    void addHost(QtSslHost host) override { hosts.append(host); }
    void removeHost(QtSslHost) override {}
    QList<QtSslHost> hosts;
};

struct ToolsRig
{
    QSharedPointer<AbstractDownloadsModulesKeeper> keeper = QSharedPointer<AbstractDownloadsModulesKeeper>::create();
    QHash<QString, ToolsFakeModule*> modules;

    ToolsFakeModule* add(const QString& uid, int priority, std::function<bool(const QUrl&)> supports)
    {
        // The shared pointer made on the next line is the owner. The raw pointer in the map and
        // the one returned only borrow, so they are good for as long as the keeper holds the
        // module, which here is the life of the rig.
        auto* m = new ToolsFakeModule(uid, priority, std::move(supports));
        keeper->addModule(QSharedPointer<AbstractDownloadModule>(m));
        modules.insert(uid, m);
        return m;
    }
    QSharedPointer<AbstractDownloadsModulesTools> tools(bool withTranslator = false, bool withChecker = false,
                                                        bool withManagers = false)
    {
        // Marks the end of adding, so call add() before tools(). A test may call tools() again on
        // the same rig: each call builds a new tools object over the same keeper and modules,
        // perhaps with other helpers.
        keeper->onFinishedAddingModules();
        return QSharedPointer<AbstractDownloadsModulesTools>::create(
            keeper,
            withTranslator ? QSharedPointer<AbstractCustomProtocolUrlTranslator>(new ToolsFakeTranslator) : nullptr,
            withChecker ? QSharedPointer<AbstractUrlChecker>(new ToolsFakeChecker) : nullptr,
            withManagers ? auth : nullptr, withManagers ? ssl : nullptr);
    }

    // Must stay above auth, whose initializer uses it: members are initialized in the order of
    // declaration. The same holds for knownHosts and ssl below. Keeping both stores here lets a
    // test change the answers after the tools exist.
    QSharedPointer<QtNetworkPasswordsKeeperInMemory> passwords =
        QSharedPointer<QtNetworkPasswordsKeeperInMemory>::create();
    QSharedPointer<QtNetworkAuthManager> auth = QSharedPointer<QtNetworkAuthManager>::create(passwords);
    QSharedPointer<ToolsKnownHosts> knownHosts = QSharedPointer<ToolsKnownHosts>::create();
    QSharedPointer<QtNetworkSslErrorsManager> ssl =
        QSharedPointer<QtNetworkSslErrorsManager>::create(nullptr, knownHosts);
};

// With no uid given the record names no module, which leaves the choice to the factory's other
// rules.
AbstractDownloadPersistentInfo recordFor(const QString& url, const QString& moduleUid = {})
{
    AbstractDownloadPersistentInfo info;
    info.source.url = QUrl(url);
    info.moduleUid = moduleUid;
    return info;
}

} // namespace

class TestModulesTools : public QObject
{
    Q_OBJECT
private slots:
    void modulesForUrlTakesTheBestClaims()
    {
        ToolsRig rig;
        // Highest priority, so it is asked first, but it declines. C and D then both claim at 5,
        // which ends the search: A at 0 would accept too, yet its counter stays 0.
        auto* b = rig.add("B", 10, never);
        rig.add("C", 5, any);
        rig.add("D", 5, any);
        auto* a = rig.add("A", 0, any);
        QUrl translated;
        QStringList uids = rig.tools()->modulesForUrl(QUrl("https://x.example/f"), translated);
        // Sorted because C and D have equal priority and the test does not fix which of them comes
        // first.
        uids.sort();
        QCOMPARE(uids, QStringList({"C", "D"}));
        QCOMPARE(b->asked, 1);
        QCOMPARE(a->asked, 0);
    }

    void modulesForUrlEdgeCases()
    {
        {
            ToolsRig rig;
            // A negative priority is still a valid one; a search that took 0 as its lower bound
            // would miss this module.
            rig.add("low", -3, any);
            QUrl translated;
            QCOMPARE(rig.tools()->modulesForUrl(QUrl("https://x.example/"), translated), QStringList{"low"});
        }
        {
            ToolsRig rig;
            auto* m = rig.add("m", 0, any);
            QUrl translated;
            // The checker's refusal comes before the modules are consulted, which is why the
            // counter below is still 0 although the module accepts any URL.
            QVERIFY(rig.tools(false, true)->modulesForUrl(QUrl("https://refused.example/"), translated).isEmpty());
            QCOMPARE(m->asked, 0);
        }
        {
            ToolsRig rig;
            rig.add("web", 0, isHttps);
            auto tools = rig.tools(true);
            QUrl translated;
            // The web module takes https only, so a match proves that it was asked about the
            // translated URL and not about the vlt one.
            QCOMPARE(tools->modulesForUrl(QUrl("vlt://url/https://x.example/a"), translated), QStringList{"web"});
            QCOMPARE(translated, QUrl("https://x.example/a"));
            // The same output variable is passed again on purpose. It still holds the https
            // address from the call above, and the next check shows that a URL without translation
            // resets it.
            QVERIFY(tools->modulesForUrl(QUrl("ftp://x.example/a"), translated).isEmpty());
            QVERIFY(!translated.isValid());
        }
    }

    void sourceQueriesAndCreation()
    {
        ToolsRig rig;
        rig.add("first", 5, isHttps);
        rig.add("second", 0, any);
        auto tools = rig.tools();
        ToolsFakeDownload source(1, nullptr, false);
        source.setInfo(recordFor("https://x.example/"));
        // Both modules accept https, and priority 5 beats 0. The list of possible modules on the
        // next line keeps both, the higher priority first.
        QCOMPARE(tools->moduleForSource(&source), QString("first"));
        QCOMPARE(tools->possibleModulesForSource(&source), QStringList({"first", "second"}));
        // One description comes back for each uid passed in, even with an empty URL.
        QCOMPARE(tools->sourceDescriptions(QUrl(), {"first", "second"}).size(), 2);
        // The fake module declares no type of its own, so the answer is the unknown type.
        QCOMPARE(tools->sourceTypes(QUrl(), {"second"}), QList<AbstractDownloadType>{DtUnknown});
        QVERIFY(!tools->createDownload(1, QString(), nullptr));
        QVERIFY(!tools->createDownload(1, "missing", nullptr));
        // Declared before the download so that it is destroyed after it. In the opposite order the
        // parent would delete the child while the unique_ptr still owned it.
        QObject parent;
        auto made = tools->createDownload(7, "second", &parent);
        QVERIFY(made);
        QCOMPARE(made->id(), 7);
        QCOMPARE(made->parent(), &parent);
    }

    void createdDownloadsAskTheManagers()
    {
        ToolsRig rig;
        rig.add("m", 0, any);
        // Claims URLs like "m" does but returns null when asked to create, which serves the
        // declining case further down.
        rig.add("empty", 0, any)->createsNothing = true;
        // Both spies watch the managers, not the downloads, so they count the questions passed on
        // to the user and not those a download emits.
        QSignalSpy credentialsQuestions(rig.auth.data(), &QtNetworkAuthManager::authenticationRequired);
        QSignalSpy hostQuestions(rig.ssl.data(), &QtNetworkSslErrorsManager::sslUnknownHost);
        const QtNetworkAuthScope scope(false, QUrl("https://vault.example"), "vault");
        const QtSslHost host(QtHostAndPort("vault.example", 443), QtSslHostPublicKey("key", 1));

        auto wired = rig.tools(false, false, true);
        auto download = wired->createDownload(1, "m", nullptr);
        // The cast holds because module "m" creates nothing but ToolsFakeDownload.
        auto* d = static_cast<ToolsFakeDownload*>(download.get());
        // Nothing stored: the manager asks its user and the request goes unanswered.
        QVERIFY(!d->askCredentials(scope));
        QCOMPARE(credentialsQuestions.size(), 1);
        QCOMPARE(credentialsQuestions.at(0).at(0).value<QtNetworkAuthScope>(), scope);
        // Saved under the very scope the download asks with. The store is the one the manager was
        // built on, so the next question is answered from it at once.
        rig.passwords->save(scope, QtNetworkAuthRecord("alice", "pw"), true);
        QVERIFY(d->askCredentials(scope));
        QVERIFY(!d->askUnknownHost(host));
        QCOMPARE(hostQuestions.size(), 1);
        // Goes straight into the keeper the ssl manager was given. The repeated question is then
        // accepted without reaching the user, so the spy's count stays at 1.
        rig.knownHosts->addHost(host);
        QVERIFY(d->askUnknownHost(host));
        QCOMPARE(hostQuestions.size(), 1);

        // Unknown uids and declining modules make nothing to wire.
        QVERIFY(!wired->createDownload(2, "missing", nullptr));
        QVERIFY(!wired->createDownload(3, "empty", nullptr));

        // Tools without managers leave the questions to whoever else listens.
        auto bare = rig.tools()->createDownload(4, "m", nullptr);
        QVERIFY(!static_cast<ToolsFakeDownload*>(bare.get())->askCredentials(scope));
        QVERIFY(!static_cast<ToolsFakeDownload*>(bare.get())->askUnknownHost(QtSslHost()));
        // Still one question in total: neither the answer from the stored record nor the download
        // made without managers added another.
        QCOMPARE(credentialsQuestions.size(), 1);
        QCOMPARE(hostQuestions.size(), 1);
    }

    void factoryChoosesTheModule()
    {
        ToolsRig rig;
        // This uid is the one the factory prefers for web URLs when its first argument is true;
        // under another uid the use-web case below would not find it.
        rig.add("downloadsweb", 0, isHttps);
        rig.add("claimer", 5, isHttps);
        rig.add("recorded", 0, never);
        // Starts at 100 so that a drawn id would show. Calls in this test either pass an explicit
        // id or fail, so the value must still be 100 near the end.
        auto counter = QSharedPointer<DownloadsSimpleFactory::IdCounter>::create(100);
        DownloadsSimpleFactory factory(rig.tools(), counter);

        // The record's module beats the web rule.
        auto d = factory.createDownload(true, recordFor("https://x.example/", "recorded"), nullptr, {}, 5, nullptr);
        QVERIFY(d);
        QCOMPARE(d->info().moduleUid, QString("recorded"));
        // The module named in the record is used without asking it about the URL; its predicate
        // would have said no.
        QVERIFY(rig.modules["recorded"]->asked == 0);
        // The named module beats the record's.
        AbstractError error;
        d = factory.createDownload(true, recordFor("https://x.example/", "recorded"), &error, "claimer", 5, nullptr);
        QVERIFY(d);
        QCOMPARE(qobject_cast<ToolsFakeDownload*>(d.get())->parent(), nullptr);

        // Use-web on: https goes to the web module even though another claims it at a higher priority.
        d = factory.createDownload(true, recordFor("https://x.example/"), nullptr, {}, 1, nullptr);
        QVERIFY(d);
        // Named directly in one call and bypassed by the web rule in the other, so this module has
        // not been asked about a URL so far. The total of 1 after the next call therefore belongs
        // to that call alone.
        QCOMPARE(rig.modules["claimer"]->asked, 0);
        // Use-web off: the claiming module.
        d = factory.createDownload(false, recordFor("https://x.example/"), nullptr, {}, 1, nullptr);
        QVERIFY(d);
        QCOMPARE(rig.modules["claimer"]->asked, 1);

        // Nothing claims it.
        error = {};
        // The two https modules decline a magnet link and "recorded" declines everything, so no
        // module is left. The id is -1, yet the counter does not move: a failed choice uses up no
        // id.
        QVERIFY(!factory.createDownload(false, recordFor("magnet:?xt=1"), &error, {}, -1, nullptr));
        QCOMPARE(error.code, 6);
        QCOMPARE(error.category, std::string("GenericError"));
        // Compared as a whole, number included, so a change to this text in the factory has to be
        // repeated here.
        QCOMPARE(error.source, std::string("downloadssimplefactory,62"));
        QVERIFY(error.description.empty());
        QCOMPARE(counter->load(), 100);
        // The same failure with no place for the error: a null pointer is accepted there.
        QVERIFY(!factory.createDownload(false, recordFor("magnet:?xt=1"), nullptr, {}, -1, nullptr));

        QVERIFY(factory.isModuleAvailable("claimer"));
        QVERIFY(!factory.isModuleAvailable("downloadstorrent"));
    }

    void factoryFailuresSetNoError()
    {
        ToolsRig rig;
        rig.add("empty", 0, any)->createsNothing = true;
        // Declines every URL, but is reached by name below, so only its refusal of the record
        // matters.
        rig.add("refuses", 0, never)->refusesInfo = true;
        DownloadsSimpleFactory factory(rig.tools(), QSharedPointer<DownloadsSimpleFactory::IdCounter>::create(1));
        // A preset marker. Both failures happen after a module was chosen, and the code must still
        // be 3 afterwards, so callers have to look at the returned pointer and not only at the
        // error.
        AbstractError error(3, "Marker", "");
        QVERIFY(!factory.createDownload(false, recordFor("file:///x"), &error, "empty", -1, nullptr));
        QVERIFY(!factory.createDownload(false, recordFor("file:///x"), &error, "refuses", -1, nullptr));
        QCOMPARE(error.code, 3);
    }

    void factoriesShareOneCounter()
    {
        ToolsRig rig;
        rig.add("m", 0, any);
        auto tools = rig.tools();
        auto counter = QSharedPointer<DownloadsSimpleFactory::IdCounter>::create(41);
        DownloadsSimpleFactory one(tools, counter), two(tools, counter);
        const auto info = recordFor("https://x.example/");
        // An id of -1 means "take the next one": 41 here and 42 from the other factory, as both
        // hold the same counter. The explicit 7 is used as it is and does not advance it, which
        // leaves 43 as the next free id.
        QCOMPARE(one.createDownload(false, info, nullptr, {}, -1, nullptr)->id(), 41);
        QCOMPARE(two.createDownload(false, info, nullptr, {}, -1, nullptr)->id(), 42);
        QCOMPARE(one.createDownload(false, info, nullptr, {}, 7, nullptr)->id(), 7);
        QCOMPARE(counter->load(), 43);
    }

    void factoryPutsTheTranslatedUrl()
    {
        ToolsRig rig;
        rig.add("web", 0, isHttps);
        DownloadsSimpleFactory factory(rig.tools(true), QSharedPointer<DownloadsSimpleFactory::IdCounter>::create(1));
        auto info = recordFor("vlt://url/https://x.example/a");
        // Set to see it vanish: the address changes from vlt to https, and post data meant for the
        // old one must not go along.
        info.source.rarelySet.edit().postData = "a=1";
        auto d = factory.createDownload(false, info, nullptr, {}, -1, nullptr);
        QVERIFY(d);
        QCOMPARE(d->info().source.url, QUrl("https://x.example/a"));
        QVERIFY(d->info().source.rarelySet->postData.isEmpty());
    }

    void wwwUrls_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("www");
        QTest::newRow("http") << "http://a.example/" << true;
        // The scheme has to be recognized whatever its case in the text.
        QTest::newRow("HTTPS") << "HTTPS://a.example/" << true;
        QTest::newRow("ftp") << "ftp://a.example/f" << true;
        QTest::newRow("rtsp") << "rtsp://a.example/s" << true;
        QTest::newRow("file") << "file:///tmp/x" << false;
        QTest::newRow("magnet") << "magnet:?xt=urn:btih:1" << false;
        QTest::newRow("test") << "test://dsd/f?size=1" << false;
    }
    void wwwUrls()
    {
        // The names must match the columns added in wwwUrls_data, and the types too; QTest looks
        // the values up by name at run time.
        QFETCH(QString, url);
        QFETCH(bool, www);
        QCOMPARE(isWwwUrl(QUrl(url)), www);
    }

    void sourceSetUrl_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("cookiesKept");
        QTest::addColumn<bool>("postDataKept");
        // The rows show two rules: post data survives only if the URL stays the same, while
        // cookies survive as long as scheme and host do. Moving from /f to /g thus keeps the
        // cookies and drops the post data.
        QTest::newRow("same url") << "https://a.example/f" << "https://a.example/f" << true << true;
        QTest::newRow("same host") << "https://a.example/f" << "https://a.example/g" << true << false;
        QTest::newRow("other host") << "https://a.example/f" << "https://b.example/f" << false << false;
        // The host is unchanged, but going from https to http is enough to lose the cookies.
        QTest::newRow("other scheme") << "https://a.example/f" << "http://a.example/f" << false << false;
    }
    void sourceSetUrl()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, cookiesKept);
        QFETCH(bool, postDataKept);
        AbstractDownloadSourceInfo source;
        source.url = QUrl(from);
        source.rarelySet.edit().cookies = {QNetworkCookie("k", "v")};
        source.rarelySet.edit().postData = "p=1";
        // Referer and flags are set to show that setUrl leaves them alone in every row, even when
        // cookies and post data go.
        source.referer = "https://ref.example/";
        source.flags = 3;
        source.setUrl(QUrl(to));
        QCOMPARE(source.url, QUrl(to));
        QCOMPARE(source.rarelySet->cookies.isEmpty(), !cookiesKept);
        QCOMPARE(source.rarelySet->postData.isEmpty(), !postDataKept);
        QCOMPARE(source.referer, QString("https://ref.example/"));
        QCOMPARE(source.flags, 3);
        // Nothing left of the three: the source equals one that never had them.
        if (!cookiesKept && !postDataKept)
            QVERIFY(source.rarelySet->isDefault());
    }
};

// Runs the tests under a QCoreApplication, with no display needed. The .moc include after it is
// required because classes with Q_OBJECT are defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestModulesTools)
#include "tst_modulestools.moc"
