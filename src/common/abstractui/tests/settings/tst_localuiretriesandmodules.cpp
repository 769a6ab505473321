/*
 * Checks two user interface wrappers against the engine objects they stand on. The retry tests ask
 * which errors may be retried, by the built-in rule and by the user's own list, and how often a
 * change of that list is signalled. The modules test takes one engine through start, pack load,
 * reload, unload and stop, and its steps build on each other, so their order and the running
 * signal counts matter. Engine work may finish later, so most results are waited for with an event
 * loop.
 */
#include <QtTest>

#include "abstractuierror.h"
#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/abstractdownloadmodule.h"
#include "inet/qt/download/abstractdownloadsmoduleskeeper.h"
#include "inet/qt/download/abstractdownloadsmodulesprovider.h"
#include "inet/qt/download/abstractdownloadsmodulesproviderscollection.h"
#include "inet/qt/download/services/abstractdownloadsautoretrymanager.h"
#include "qt/db/downloads/abstractdownloadsmodules.h"
#include "settings/localuidownloadmodule.h"
#include "settings/localuidownloadsautoretrymanager.h"
#include "settings/localuidownloadsmodules.h"
#include "testdatabase.h"
#include "uitestkeepers.h"

// Automatic retries over the engine's retry manager on a real SQLite file,
// and the downloads modules over the engine's modules module while packs
// load, reload and unload.
class TstLocalUiRetriesAndModules : public QObject
{
    Q_OBJECT
private slots:
    void coreRule_data();
    void coreRule();
    void userAllowedErrorsGoThroughTheEngine();
    void modulesFollowPacks();
};

namespace {

// Answers "version" with its generation: a reload makes a new generation.
class InfoModule : public AbstractDownloadModule
{
public:
    // The generation is fixed for the object's life, so a changed "version" proves that another
    // module object is answering.
    InfoModule(QString uid, int generation) : m_uid(std::move(uid)), m_generation(generation) {}
    QString uniqueId() override { return m_uid; }
    using AbstractDownloadModule::supportedSource;
    // Refuses URLs and creates no downloads: the test uses this module for its uid and custom
    // info.
    bool supportedSource(const QUrl&) const override { return false; }
    std::unique_ptr<AbstractDownload> createDownload(qint64, QObject*) override { return nullptr; }
    QVariant getCustomInfo(const QString& id) const override
    {
        // An unknown name gives an invalid QVariant, which the test later tells apart from a real
        // value.
        return id == QLatin1String("version") ? QVariant(m_generation) : QVariant();
    }

private:
    QString m_uid;
    int m_generation;
};

// Hands out InfoModule objects for a fixed list of uids.
class InfoProvider : public AbstractDownloadsModulesProvider
{
public:
    explicit InfoProvider(QStringList uids) : m_uids(std::move(uids)) {}
    QList<QString> uniqueIds() const override { return m_uids; }
    std::unique_ptr<AbstractDownloadModule> createModule(const QString& uid, const QByteArray&, QObject*) const override
    {
        // The counter is shared by the uids and rises with each module made: with info created
        // first, it gets 1 and info2 gets 2. An unknown uid gives null and leaves the counter
        // alone. The counter is mutable because this method is const.
        return m_uids.contains(uid) ? std::make_unique<InfoModule>(uid, ++generation) : nullptr;
    }
    mutable int generation = 0;

private:
    QStringList m_uids;
};

// Offers no providers, so the test's modules come from what it adds itself.
class NoProviders : public AbstractDownloadsModulesProvidersCollection
{
public:
    QList<AbstractDownloadsModulesProvider*> providers() override { return {}; }
};

// Code and category are what the retry rules are tested on; the third argument is the same for
// each error.
AbstractUiError uiError(int code, const char* category)
{
    return AbstractUiError(AbstractError(code, category, "test,1"));
}

bool waitForPack(AbstractDownloadsModules& modules, void (AbstractDownloadsModules::*finished)(QString))
{
    QSignalSpy spy(&modules, finished);
    return spy.wait(10000);
}

} // namespace

void TstLocalUiRetriesAndModules::coreRule_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("category");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("http 503") << 503 << "HttpError" << true;
    QTest::newRow("http 408") << 408 << "HttpError" << true;
    QTest::newRow("http 404") << 404 << "HttpError" << false;
    QTest::newRow("network 204") << 204 << "QtNetworkError" << false;
    QTest::newRow("network 99") << 99 << "QtNetworkError" << true;
    QTest::newRow("no error") << 0 << "QtNetworkError" << false;
    // Differs from the first row in letter case alone and must be refused, so the category is
    // compared case-sensitively.
    QTest::newRow("other category") << 503 << "httperror" << false;
}

// Needs no download: the keepers are empty, and the rule is asked about an error object directly.
void TstLocalUiRetriesAndModules::coreRule()
{
    QFETCH(int, code);
    QFETCH(QString, category);
    QFETCH(bool, allowed);
    TestDatabase database;
    UiTestKeepers keepers;
    auto engine = QSharedPointer<AbstractDownloadsAutoRetryManager>::create(database.db(), nullptr, keepers.infos,
                                                                            keepers.runTime);
    LocalUiDownloadsAutoRetryManager retries(engine);
    AbstractUiError error = uiError(code, category.toLatin1().constData());
    QCOMPARE(retries.isErrorAutoRetryAllowedByCore(&error), allowed);
    // A null error is accepted as input and is never retryable.
    QVERIFY(!retries.isErrorAutoRetryAllowedByCore(nullptr));
}

// The signal count is the thread through this test: 1 after the first permission, still 1 after a
// repeat, a null error and a zero code, then 2 after the permission is withdrawn.
void TstLocalUiRetriesAndModules::userAllowedErrorsGoThroughTheEngine()
{
    TestDatabase database;
    UiTestKeepers keepers;
    auto engine = QSharedPointer<AbstractDownloadsAutoRetryManager>::create(database.db(), nullptr, keepers.infos,
                                                                            keepers.runTime);
    LocalUiDownloadsAutoRetryManager retries(engine);
    QSignalSpy allowed(&retries, &AbstractUiDownloadsAutoRetryManager::allowedErrorsChanged);
    AbstractUiError notFound = uiError(404, "HttpError");
    // Same code, but the category differs in case, so it must count as a different entry in the
    // user's list.
    AbstractUiError otherCase = uiError(404, "httpError");

    retries.setErrorAllowAutoRetryByUser(&notFound, true);
    QTRY_COMPARE(allowed.count(), 1);
    QVERIFY(retries.isErrorAutoRetryAllowedByUser(&notFound));
    QVERIFY(!retries.isErrorAutoRetryAllowedByUser(&otherCase)); // another entry
    // The wrapper must show the engine's list and not a copy that could drift from it.
    QCOMPARE(retries.allowedErrors(), engine->userDefinedAllowedErrors());
    retries.setErrorAllowAutoRetryByUser(&notFound, true);
    // A wrong second signal could come late, so events run for a moment before the count is
    // checked again.
    QTest::qWait(50);
    QCOMPARE(allowed.count(), 1);

    retries.setErrorAllowAutoRetryByUser(nullptr, true);
    QVERIFY(!retries.isErrorAutoRetryAllowedByUser(nullptr));
    AbstractUiError none = uiError(0, "HttpError");
    // Code 0 means no error, so there is nothing to permit and the list must not change.
    retries.setErrorAllowAutoRetryByUser(&none, true);
    QTest::qWait(50);
    QCOMPARE(allowed.count(), 1);

    retries.setErrorAllowAutoRetryByUser(&notFound, false);
    QTRY_COMPARE(allowed.count(), 2);
    QVERIFY(!retries.isErrorAutoRetryAllowedByUser(&notFound));
    QCOMPARE(retries.downloadsIds(), engine->downloadsIdsToAutoRetry());
    QVERIFY(!retries.isDownloadSetToAutoRetry(1));
}

// Follows two uids through the pack's life. The signal count goes to 1 on load, 2 on reload and 3
// on unload, while the wrapper for info must stay the same object throughout.
void TstLocalUiRetriesAndModules::modulesFollowPacks()
{
    TestDatabase database;
    auto engine = QSharedPointer<AbstractDownloadsModules>::create(
        database.db(), nullptr, QSharedPointer<AbstractDownloadsModules::IdCounter>::create(1), nullptr,
        QWeakPointer<QtFfmpegManager>(), nullptr, nullptr, nullptr, nullptr, QSharedPointer<NoProviders>::create(),
        nullptr, nullptr, nullptr, nullptr, nullptr, QWeakPointer<QtCloneableObject>());
    engine->initialize(true);
    // Initialization goes on after the call returns. The keeper is tested too, since it is used
    // directly further down.
    QVERIFY(QTest::qWaitFor([&] { return !engine->isInitializeRunning() && engine->keeper(); }, 10000));

    // The wrapper gets a weak reference, so the test's own pointer keeps the engine alive.
    LocalUiDownloadsModules modules(engine.toWeakRef());
    QSignalSpy uidsChanged(&modules, &AbstractUiDownloadsModules::modulesUidsChanged);
    QCOMPARE(modules.module(QStringLiteral("info")), nullptr);

    InfoProvider provider({QStringLiteral("info"), QStringLiteral("info2")});
    // The pack refers to the provider by address, so this local has to exist for as long as the
    // pack is in use. Two modules arrive, yet one signal is expected.
    engine->addModulesPack(QStringLiteral("pack"), {&provider});
    QTRY_COMPARE(uidsChanged.count(), 1);
    QVERIFY(modules.modulesUids().contains(QStringLiteral("info")));
    AbstractUiDownloadModule* info = modules.module(QStringLiteral("info"));
    QVERIFY(info);
    // Asking again returns the same wrapper, so callers may keep the pointer while the module
    // stays.
    QCOMPARE(modules.module(QStringLiteral("info")), info);
    // True even for a name to which InfoModule gives no value, so it does not promise a valid
    // answer.
    QVERIFY(info->hasCustomInfoValue(QStringLiteral("anything")));
    QCOMPARE(info->getCustomInfo(QStringLiteral("version")).toInt(), 1);
    // This failed read matters later: the name has now been asked for, so a reload must announce
    // it as well.
    QVERIFY(!info->getCustomInfo(QStringLiteral("unknown")).isValid());

    QSignalSpy infoChanged(info, &AbstractUiDownloadModule::customInfoChanged);
    // A pack loaded again puts new module objects under the same uids.
    engine->keeper()->addModule(QSharedPointer<InfoModule>::create(QStringLiteral("info"), 7));
    engine->keeper()->onFinishedAddingModules();
    // Raised by hand to stand for the end of a reload. It is delivered directly, so the count is
    // checked without waiting.
    emit engine->loadModulesPackFinished(QStringLiteral("pack"), AbstractError());
    QCOMPARE(uidsChanged.count(), 2);
    // The module behind the wrapper was replaced, but pointers held by the user interface must
    // stay good.
    QCOMPARE(modules.module(QStringLiteral("info")), info);
    QStringList announced;
    for (const auto& args : infoChanged)
        announced << args.at(0).toString();
    announced.sort();
    // The two names read through getCustomInfo are announced; "anything", which was only tested
    // for presence, is not. Sorting removes any dependence on the order of the signals.
    QCOMPARE(announced, (QStringList{"unknown", "version"}));
    QCOMPARE(info->getCustomInfo(QStringLiteral("version")).toInt(), 7);

    // info2 still comes from the pack, so it goes with it.
    QPointer<AbstractUiDownloadModule> gone = modules.module(QStringLiteral("info2"));
    QVERIFY(gone);
    // Starts as false, so the later check also fails if the signal never comes. The wrapper must
    // still exist while listeners learn that its uid is gone, because they may hold a pointer to
    // it.
    bool validAtSignal = false;
    connect(&modules, &AbstractUiDownloadsModules::modulesUidsChanged, this, [&] { validAtSignal = !gone.isNull(); });
    engine->unloadModulesPack(QStringLiteral("pack"));
    QTRY_COMPARE(uidsChanged.count(), 3);
    QVERIFY(validAtSignal);
    QVERIFY(!modules.modulesUids().contains(QStringLiteral("info2")));
    QCOMPARE(modules.module(QStringLiteral("info2")), nullptr);
    // The info module put in by hand with generation 7 replaced the pack's own, so unloading the
    // pack does not take it away.
    QCOMPARE(modules.module(QStringLiteral("info")), info);
    // The wrapper is deleted some time after the signal, so its end is waited for.
    QTRY_VERIFY(gone.isNull());

    // Stops the engine and waits for it, so no work is under way when the provider and the
    // database go out of scope.
    engine->initialize(false);
    QVERIFY(QTest::qWaitFor([&] { return !engine->isInitializeRunning(); }, 10000));
}

QTEST_GUILESS_MAIN(TstLocalUiRetriesAndModules)
#include "tst_localuiretriesandmodules.moc"
