/*
 * Loads the download module libraries through their exported entry function and runs the modules
 * behind it, partly alone and partly through AbstractDownloadsModulesInitHelper. Fake providers
 * and recording modules stand beside the real ones, so a test can see which modules were created,
 * which services they got and in what order they started. HelperRig holds the state shared by a
 * test: the database, the state serializer, the keepers and the download factory. A test fills the
 * rig first, then calls helper(), which creates the modules, and then initialize(), which starts
 * them. The last test needs one more step, uniting the helper's keeper with the one the factory
 * reads.
 */
#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/abstractdownloadmodule.h"
#include "inet/qt/download/abstractdownloadsmoduleskeeper.h"
#include "inet/qt/download/abstractdownloadsmodulesinithelper.h"
#include "inet/qt/download/abstractdownloadsmodulesprovider.h"
#include "inet/qt/download/abstractdownloadsmodulestools.h"
#include "inet/qt/download/downloadssimplefactory.h"
#include "qt/db/downloads/abstractdownloadsmodulesstatessqlserializer.h"
#include "qt/media/ffmpeg/qtffmpegmanager.h"
#include <QSqlError>
#include "testdatabase.h"
#include "testfiles.h"
#include "testlogcapture.h"
#include "testmodulelibrary.h"
#include "wwwtestserver.h"

#include <QCryptographicHash>
#include <QLibrary>
#include <QPointer>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <climits>
#include <functional>

namespace {

using EntryFunction = AbstractDownloadsModulesProvider* (*)(int);

// These providers go ahead of the fakes in helperOrdersByDependencies(), where position decides
// which of two modules with the same uid is kept.
const QStringList kLibraries = {"downloadslocal", "downloadsprobe", "downloadsgroup", "downloadspieces"};

// Gives null when the library has no such symbol. The cast is unchecked, so EntryFunction has to
// match the signature the libraries export.
EntryFunction moduleEntry(const QString& name)
{
    return reinterpret_cast<EntryFunction>(testModuleLibrary(name).resolve("downloadsModuleEntry"));
}

// Passes 53, the one version that entries() expects to be accepted. Repeated calls give the same
// provider object, so callers here use it without deleting it.
AbstractDownloadsModulesProvider* provider(const QString& name)
{
    const EntryFunction entry = moduleEntry(name);
    return entry ? entry(53) : nullptr;
}

// Records the services it is given and reports states on demand.
class LibsRecordingModule : public AbstractDownloadModule
{
    Q_OBJECT
public:
    // The state is kept twice: createdWith stays as handed over at creation, while m_state follows
    // later reportState() calls.
    LibsRecordingModule(const QString& uid, QStringList depends, const QByteArray& state)
        : createdWith(state), m_uid(uid), m_depends(std::move(depends)), m_state(state)
    {
    }
    QString uniqueId() override { return m_uid; }
    using AbstractDownloadModule::supportedSource;
    // Claims no url, so these modules can be reached by uid alone. The using line above keeps the
    // base class overloads visible, which this override would otherwise hide.
    bool supportedSource(const QUrl&) const override { return false; }
    std::unique_ptr<AbstractDownload> createDownload(qint64, QObject*) override { return nullptr; }
    QStringList dependsByModules() const override { return m_depends; }
    QByteArray state() const override { return m_state; }
    // The new bytes are stored before the signal goes out, so a directly connected slot that reads
    // state() already sees them.
    void reportState(const QByteArray& state)
    {
        m_state = state;
        emit stateChanged();
    }
    // Notes the call and then passes the value on to the base class, as the next two setters do
    // too.
    void setDownloadsFactory(QWeakPointer<AbstractDownloadsSimpleFactory> f) override
    {
        calls << "setDownloadsFactory";
        AbstractDownloadModule::setDownloadsFactory(f);
    }
    void setNetworkCookiesProvider(QWeakPointer<AbstractNetworkCookiesProvider> p) override
    {
        calls << "setNetworkCookiesProvider";
        AbstractDownloadModule::setNetworkCookiesProvider(p);
    }
    void setFfmpegManager(QWeakPointer<QtFfmpegManager> m) override
    {
        calls << "setFfmpegManager";
        AbstractDownloadModule::setFfmpegManager(m);
    }
    // This setter and the three after it just note the call. The base class does not receive the
    // value.
    void setAvMerger(const QWeakPointer<QtFfmpegAvMerger>& m) override { calls << "setAvMerger"; Q_UNUSED(m); }
    void setShortBlobUrlsManager(const QSharedPointer<ShortBlobUrlsManager>&) override
    {
        calls << "setShortBlobUrlsManager";
    }
    void setPythonManager(QWeakPointer<QtPythonManager>) override { calls << "setPythonManager"; }
    void setDenoManager(QWeakPointer<QtDenoManager>) override { calls << "setDenoManager"; }

    // Notes start passes but not stop passes, and does so before the base class runs, so the list
    // shows the order in which starts began.
    void initialize(bool init) override
    {
        if (init && initOrder)
            *initOrder << m_uid;
        AbstractDownloadModule::initialize(init);
    }

    // Names of the service setters in call order, repeats included.
    QStringList calls;
    const QByteArray createdWith;
    // Not owned. It points into the provider that made the module, which must therefore outlive
    // the module's starts. It stays null for a module built directly, such as "outside".
    QStringList* initOrder = nullptr;

private:
    QString m_uid;
    QStringList m_depends;
    QByteArray m_state;
};

// A provider of recording modules: uid -> dependencies; "null" uids give nothing.
class LibsFakeProvider : public AbstractDownloadsModulesProvider
{
public:
    // The order of the list is kept and becomes the order of uniqueIds(), so a test can offer a
    // module ahead of the one it depends on.
    LibsFakeProvider(std::initializer_list<std::pair<QString, QStringList>> modules) : m_modules(modules) {}
    // Lists the "null" uids as well, so that a caller asks for them and meets a null result.
    QList<QString> uniqueIds() const override
    {
        QList<QString> uids;
        for (const auto& m : m_modules)
            uids << m.first;
        return uids;
    }
    // The request is counted before the lookup. For "nullModule" created therefore becomes 1,
    // while made gets no entry.
    std::unique_ptr<AbstractDownloadModule> createModule(const QString& uid, const QByteArray& state,
                                                         QObject*) const override
    {
        ++created[uid];
        for (const auto& m : m_modules) {
            if (m.first == uid && !uid.startsWith("null")) {
                auto module = std::make_unique<LibsRecordingModule>(uid, m.second, state);
                module->initOrder = &initOrder;
                // The caller gets ownership. This QPointer merely watches the module and turns
                // null once it is destroyed, which is how a test sees that a module was dropped.
                made[uid] = module.get();
                return module;
            }
        }
        return nullptr;
    }
    // Mutable because createModule() is const but has to keep this record.
    mutable QHash<QString, int> created;
    mutable QHash<QString, QPointer<AbstractDownloadModule>> made;
    mutable QStringList initOrder;

private:
    QList<std::pair<QString, QStringList>> m_modules;
};

// The services the helper hands out, with a database for the states.
struct HelperRig
{
    // Declared first because the serializer is built from it. Members are destroyed in reverse
    // order, so the database also outlives the serializer.
    TestDatabase database;
    QSharedPointer<AbstractDownloadsModulesStatesSqlSerializer> serializer =
        QSharedPointer<AbstractDownloadsModulesStatesSqlSerializer>::create(database.db());
    // Modules that count as already present when dependencies are checked, though they do not
    // appear in the helper's own keeper.
    QSharedPointer<AbstractDownloadsModulesKeeper> loaded = QSharedPointer<AbstractDownloadsModulesKeeper>::create();
    // Null unless a test sets it before calling helper().
    QSharedPointer<QtFfmpegManager> ffmpeg;
    QSharedPointer<AbstractDownloadsModulesKeeper> allModules = QSharedPointer<AbstractDownloadsModulesKeeper>::create();
    // The factory finds modules through allModules, which starts empty, and draws download ids
    // from a counter created with 1.
    QSharedPointer<DownloadsSimpleFactory> factory = QSharedPointer<DownloadsSimpleFactory>::create(
        QSharedPointer<AbstractDownloadsModulesTools>::create(allModules),
        QSharedPointer<DownloadsSimpleFactory::IdCounter>::create(1));

    // Saved states are loaded before the providers are added, because createModule() receives the
    // state as an argument and it could not be supplied afterwards. Services the tests do not need
    // are passed as null.
    std::unique_ptr<AbstractDownloadsModulesInitHelper> helper(const QList<AbstractDownloadsModulesProvider*>& providers)
    {
        serializer->loadAll();
        auto h = std::make_unique<AbstractDownloadsModulesInitHelper>(
            serializer, nullptr, ffmpeg, nullptr, nullptr, nullptr, nullptr, factory, nullptr, loaded, nullptr,
            nullptr, QWeakPointer<QtCloneableObject>());
        h->addProviders(providers);
        return h;
    }
    // Starts or stops the modules and keeps the event loop turning until the run has ended, since
    // a run may finish after the call returns.
    static void initialize(AbstractDownloadsModulesInitHelper& h, bool init)
    {
        h.initialize(init);
        QTRY_VERIFY(!h.isInitializeRunning());
    }
};

// Gives null when the module under this uid is not a LibsRecordingModule, which also tells a real
// library's module from a fake one. The keeper still owns the result.
LibsRecordingModule* recording(AbstractDownloadsModulesInitHelper& h, const QString& uid)
{
    return qobject_cast<LibsRecordingModule*>(h.keeper()->module(uid).data());
}

} // namespace

// Each test builds its own rig, so no database rows or modules pass from one test to another.
class TestModuleLibraries : public QObject
{
    Q_OBJECT
private slots:
    // Each row holds a library, the priority of its modules and urls they must claim or refuse.
    // The path with a space checks that a local file survives the trip from url to string and
    // back.
    void entries_data()
    {
        QTest::addColumn<QString>("library");
        QTest::addColumn<int>("priority");
        QTest::addColumn<QStringList>("supported");
        QTest::addColumn<QStringList>("unsupported");
        const QString file = QUrl::fromLocalFile("/tmp/some file.bin").toString();
        QTest::newRow("downloadslocal") << "downloadslocal" << INT_MIN << QStringList{file, "file:///etc/hosts"}
                                        << QStringList{"", "file://", "https://a.example/f", "test://dsd/f"};
        QTest::newRow("downloadsprobe") << "downloadsprobe" << 0 << QStringList{"test://dsd/f?size=1"}
                                        << QStringList{"", "tests://dsd/f", file};
        // The empty supported list means that no url leads to this module. Like downloadspieces
        // below, it has to be asked for by uid.
        QTest::newRow("downloadsgroup") << "downloadsgroup" << INT_MIN << QStringList{}
                                        << QStringList{"", file, "https://a.example/", "test://dsd/f"};
        QTest::newRow("downloadspieces") << "downloadspieces" << INT_MIN << QStringList{}
                                         << QStringList{"", file, "https://a.example/", "test://dsd/f"};
        // Its uid is not the library's name; it claims no link of its own.
        QTest::newRow("downloadshls") << "downloadshls" << INT_MAX << QStringList{}
                                      << QStringList{"", file, "https://a.example/a.m3u8", "test://dsd/f"};
    }
    void entries()
    {
        QFETCH(QString, library);
        QFETCH(int, priority);
        QFETCH(QStringList, supported);
        QFETCH(QStringList, unsupported);
        const EntryFunction entry = moduleEntry(library);
        // The HLS library makes two modules, neither named after it.
        const QList<QString> uids = library == "downloadshls"
            ? QList<QString>{"downloadshlsstm", "downloadshlscstm"}
            : QList<QString>{library};
        QVERIFY(entry);
        // The neighbours 52 and 54 are both refused, so the version has to match exactly and is
        // not a minimum.
        for (int version : {52, 54, 0})
            QVERIFY(!entry(version));
        AbstractDownloadsModulesProvider* first = entry(53);
        QVERIFY(first);
        QCOMPARE(entry(53), first);
        QCOMPARE(first->uniqueIds(), uids);
        // The lookup of uids is case-sensitive: "DOWNLOADSLOCAL" must give no module.
        QVERIFY(!first->createModule(uids.first().toUpper(), QByteArray(), nullptr));
        for (const QString& uid : uids) {
            auto module = first->createModule(uid, QByteArray(), nullptr);
            QVERIFY(module);
            // A state the module has no use for must not prevent its creation, and each call has
            // to make a separate object.
            auto second = first->createModule(uid, QByteArray("ignored"), nullptr);
            QVERIFY(second && second.get() != module.get());
            // Destroyed before the checks below, which then show that the first module does not
            // depend on the second.
            second.reset();
            QCOMPARE(module->uniqueId(), uid);
            QCOMPARE(module->supportedSourceCheckPriority(), priority);
            for (const QString& url : supported)
                QVERIFY2(module->supportedSource(QUrl(url)), qPrintable(url));
            for (const QString& url : unsupported)
                QVERIFY2(!module->supportedSource(QUrl(url)), qPrintable(url));
            // Declared before the download so that the download is destroyed first and detaches
            // itself. In the reverse order the parent would delete it and the unique_ptr would
            // delete it again.
            QObject parent;
            auto download = module->createDownload(3, &parent);
            QVERIFY(download);
            QCOMPARE(download->info().moduleUid, uid);
            QCOMPARE(download->parent(), &parent);
        }
    }

    // VLT_BIN_DIR must name the directory with the built libraries, or load() fails. The logger
    // library loads but has no entry, so resolve() has to give null.
    void libraryWithoutEntry()
    {
        QLibrary logger(qEnvironmentVariable("VLT_BIN_DIR") + "/liblogger.so");
        QVERIFY(logger.load());
        QVERIFY(!logger.resolve("downloadsModuleEntry"));
        // Only the entry is exported.
        QLibrary local(qEnvironmentVariable("VLT_BIN_DIR") + "/libdownloadslocal.so");
        QVERIFY(local.load());
        // This is the mangled name of the FsDownload constructor taking a long long and a QObject
        // pointer. It must follow that signature for the check to keep its meaning.
        QVERIFY(!local.resolve("_ZN10FsDownloadC1ExP7QObject"));
    }

    void helperOrdersByDependencies()
    {
        HelperRig rig;
        // B is listed ahead of A, which it needs. C and D need each other, "outside" is in the
        // loaded keeper, "nowhere" is in no provider, and downloadslocal repeats the uid of a real
        // library.
        LibsFakeProvider fakes{{"B", {"A"}},
                                {"A", {}},
                                {"C", {"D"}},
                                {"D", {"C"}},
                                {"needsLoaded", {"outside"}},
                                {"needsMissing", {"nowhere"}},
                                {"nullModule", {}},
                                {"downloadslocal", {}}};
        LibsFakeProvider again{{"A", {}}};
        // Has to be there before helper() runs, because unmet dependencies are already logged as
        // dropped when that call returns.
        rig.loaded->addModule(QSharedPointer<AbstractDownloadModule>(new LibsRecordingModule("outside", {}, {})));
        QList<AbstractDownloadsModulesProvider*> providers;
        for (const QString& name : kLibraries)
            providers << provider(name);
        // The order matters: for a repeated uid the earlier provider wins, so the libraries come
        // before fakes, and fakes before again. The null at the end checks that an empty entry is
        // passed over.
        providers << &fakes << &again << nullptr;
        // Capturing starts before the helper is built, since the messages are written while
        // providers are added.
        TestLogCapture log;
        auto helper = rig.helper(providers);
        const QString logged = log.text();
        for (const char* line : {"[AbstractDownloadsModulesInitHelper]: no module made for nullModule",
                                 "[AbstractDownloadsModulesInitHelper]: dropped C:",
                                 "[AbstractDownloadsModulesInitHelper]: dropped D:",
                                 "[AbstractDownloadsModulesInitHelper]: dropped needsMissing:"})
            QVERIFY2(logged.contains(line), line);
        QVERIFY(!logged.contains("dropped B"));
        QStringList uids = helper->keeper()->modulesUids();
        QCOMPARE(uids.size(), 0);  // ordered only once adding has finished
        // A and needsLoaded wait for no module of this helper, whereas B waits for A. The expected
        // start order of the fakes is thus A, needsLoaded, B.
        HelperRig::initialize(*helper, true);
        QVERIFY(!helper->initFailed(true));
        uids = helper->keeper()->modulesUids();
        uids.sort();
        QCOMPARE(uids, QStringList({"A", "B", "downloadsgroup", "downloadslocal", "downloadspieces", "downloadsprobe",
                                    "needsLoaded"}));
        // The library's module won over the fake one of the same uid.
        QVERIFY(!recording(*helper, "downloadslocal"));
        // The repeated uid was not even asked for, so the losing module was not created and thrown
        // away.
        QCOMPARE(fakes.created.value("downloadslocal"), 0);
        QCOMPARE(again.created.value("A"), 0);
        QCOMPARE(fakes.created.value("nullModule"), 1);
        // C was created once although it is dropped: dependencies are read from the module object,
        // so it has to exist before it can be judged.
        QCOMPARE(fakes.created.value("C"), 1);
        // The cycle and the module missing its dependency were destroyed.
        QVERIFY(!fakes.made.value("C") && !fakes.made.value("D") && !fakes.made.value("needsMissing"));
        // B came first from its provider but starts after A, which it depends on.
        QCOMPARE(fakes.initOrder, QStringList({"A", "needsLoaded", "B"}));
        HelperRig::initialize(*helper, false);
    }

    // The setters run while providers are added, so the calls can be read without an initialize().
    // The ffmpeg setter is skipped when there is no manager, while the factory and cookies setters
    // are called in both cases.
    void helperHandsServicesInOrder()
    {
        HelperRig rig;
        rig.ffmpeg = QSharedPointer<QtFfmpegManager>::create(QDir::tempPath(), "ffmpeg", nullptr);
        LibsFakeProvider fakes{{"rec", {}}};
        auto helper = rig.helper({&fakes});
        QCOMPARE(recording(*helper, "rec")->calls,
                 QStringList({"setFfmpegManager", "setDownloadsFactory", "setNetworkCookiesProvider"}));

        // The rig must lose its manager before the second helper is built, as helper() passes on
        // whatever the member holds at that moment.
        rig.ffmpeg.reset();
        LibsFakeProvider later{{"rec", {}}};
        auto laterHelper = rig.helper({&later});
        QCOMPARE(recording(*laterHelper, "rec")->calls, QStringList({"setDownloadsFactory", "setNetworkCookiesProvider"}));
    }

    void statesReachTheDatabaseOnce()
    {
        HelperRig rig;
        LibsFakeProvider fakes{{"stateful", {}}};
        auto helper = rig.helper({&fakes});
        auto* module = recording(*helper, "stateful");
        QVERIFY(module->createdWith.isEmpty());
        // No state has been reported yet, so saving must not write a row just because the module
        // exists.
        rig.serializer->saveAll();
        QCOMPARE(rig.database.rowCount("downloadsModules"), 0);
        // Three reports before one save must leave a single row that holds the last value.
        module->reportState("one");
        module->reportState("two");
        module->reportState("three");
        // Calls the slot directly, with no module's signal behind it. It must add nothing, so the
        // row count below stays at one.
        QMetaObject::invokeMethod(rig.serializer.data(), "onModuleStateChanged");
        rig.serializer->saveAll();
        QCOMPARE(rig.database.rowCount("downloadsModules"), 1);
        QCOMPARE(rig.database.scalar("SELECT state FROM downloadsModules WHERE moduleUid='stateful'").toByteArray(),
                 QByteArray("three"));

        // A write refused while another connection holds the database is kept for the next saveAll.
        module->reportState("four");
        // With no busy timeout the locked write is refused at once instead of waiting. The setting
        // belongs to this connection alone.
        QSqlQuery(rig.database.db()->database()).exec("PRAGMA busy_timeout=0");
        {
            // The block makes sure that the query and the database handle are gone before
            // removeDatabase(), which requires that the connection is no longer in use.
            QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "locker");
            other.setDatabaseName(rig.database.db()->databaseFilePath());
            QVERIFY(other.open());
            QSqlQuery lock(other);
            QVERIFY(lock.exec("BEGIN EXCLUSIVE"));
            rig.serializer->saveAll();
            // The refused uid stays marked as changed, and that mark is what makes the next
            // saveAll() write "four".
            QCOMPARE(rig.serializer->changedUids(), QSet<QString>{"stateful"});
            QVERIFY(lock.exec("ROLLBACK"));
            other.close();
        }
        QSqlDatabase::removeDatabase("locker");
        rig.serializer->saveAll();
        QVERIFY(rig.serializer->changedUids().isEmpty());
        QCOMPARE(rig.database.scalar("SELECT state FROM downloadsModules WHERE moduleUid='stateful'").toByteArray(),
                 QByteArray("four"));

        // Garbage rows neither crash the start nor reach other modules.
        QVERIFY(rig.database.exec("INSERT INTO downloadsModules (moduleUid, state) VALUES ('', x'01')"));
        QVERIFY(rig.database.exec("INSERT INTO downloadsModules (moduleUid, state) VALUES ('downloadslocal', 'text')"));
        // Building another helper loads the states again, this time with the empty uid and the
        // text value among the rows.
        auto withGarbage = rig.helper({provider("downloadslocal")});
        QVERIFY(withGarbage->keeper()->containsModule("downloadslocal"));
        withGarbage.reset();

        // The next start creates the module with it.
        AbstractDownloadsModulesStatesSqlSerializer restarted(rig.database.db());
        // A new serializer has no memory of the earlier reports, so what it returns must come from
        // the database.
        restarted.loadAll();
        QCOMPARE(restarted.savedState("stateful"), QByteArray("four"));
        QCOMPARE(restarted.savedState("unknown"), QByteArray());
        // Destroys the first recording module, so the pointer named module must not be used from
        // here on.
        helper.reset();
        LibsFakeProvider next{{"stateful", {}}};
        auto nextHelper = rig.helper({&next});
        QCOMPARE(recording(*nextHelper, "stateful")->createdWith, QByteArray("four"));
    }

    void fragmentsThroughWebChildren()
    {
        WwwTestServer server;
        QByteArray whole;
        QVariantList fragments;
        for (int i = 0; i < 3; ++i) {
            // The bodies are 1000 bytes of '0', 1010 of '1' and 1020 of '2', 3030 in all.
            // Different digits and lengths make a swapped, missing or cut fragment change the
            // hash.
            const QByteArray body = QByteArray::number(i).repeated(1000 + i * 10);
            whole += body;
            const QByteArray path = "/frag" + QByteArray::number(i);
            server.serveFile(path, body);
            AbstractDownloadSourceInfo source;
            source.url = QUrl(QString::fromLatin1(server.url(path)));
            fragments << source.toVariantHash();
        }
        HelperRig rig;
        QList<AbstractDownloadsModulesProvider*> providers{provider("downloadspieces")};
        // The temporary QLibrary may go away at once, since its destructor does not unload the
        // library and the function pointer stays valid.
        const EntryFunction web = reinterpret_cast<EntryFunction>(
            QLibrary(qEnvironmentVariable("VLT_BIN_DIR") + "/libdownloadsweb.so").resolve("downloadsModuleEntry"));
        QVERIFY(web);
        providers << web(53);
        auto helper = rig.helper(providers);
        HelperRig::initialize(*helper, true);
        // The factory searches allModules and not the helper's keeper, so without these two calls
        // it would find neither module.
        rig.allModules->unite(helper->keeper().data());
        rig.allModules->onFinishedAddingModules();

        QTemporaryDir dir;
        AbstractDownloadPersistentInfo info;
        info.destination.type = DdtFolder;
        info.destination.path = dir.path();
        AbstractDownloadFileInfo file;
        file.path = "joined.bin";
        info.files = {file};
        AbstractError error;
        // With -1 as id the download takes one from the rig's counter. If it gets n, its three
        // fragments take n+1 to n+3 and the second download below takes n+4.
        auto download = rig.factory->createDownload(true, info, &error, "downloadspieces", -1, nullptr);
        QVERIFY(download);
        QCOMPARE(download->info().moduleUid, QString("downloadspieces"));

        // Malformed init data keeps the earlier list.
        QVERIFY(!download->setInitData(QVariant("list")));
        QVERIFY(!download->setInitData(QVariantHash{}));
        QVERIFY(!download->setInitData(QVariantHash{{"fragmentsSourceList", QVariantList{}}}));
        // One bad element refuses the whole list: here a plain string after a valid source, and
        // below an empty url after two valid ones.
        QVERIFY(!download->setInitData(QVariantHash{{"fragmentsSourceList", QVariantList{fragments[0], "x"}}}));
        QVERIFY(!download->setInitData(
            QVariantHash{{"fragmentsSourceList", QVariantList{fragments[0], fragments[1], QVariantHash{{"url", ""}}}}}));
        // Turning the merge off makes the result the plain bytes of the fragments in list order,
        // which the hash below can check.
        QVERIFY(download->setInitData(QVariantHash{{"fragmentsSourceList", fragments}, {"fragmentsMerge", false}}));

        download->doCommand(AdcStart);
        // Even a valid list is refused once the download has been started.
        QVERIFY(!download->setInitData(QVariantHash{{"fragmentsSourceList", fragments}}));
        QTRY_VERIFY_WITH_TIMEOUT(!download->isRunning(), 20000);
        QCOMPARE(download->lastError().code, 0);
        QVERIFY(download->info().isFinished());
        const QByteArray written = readFile(download->info().filePath(0, true));
        QCOMPARE(QCryptographicHash::hash(written, QCryptographicHash::Sha256),
                 QCryptographicHash::hash(whole, QCryptographicHash::Sha256));
        // One request for each fragment, so nothing was probed beforehand or fetched twice.
        QCOMPARE(server.requests().size(), 3);

        // Without "fragmentsMerge" the joined file is merged: here without a merger, which fails.
        info.files[0].path = "merged.bin";
        auto merged = rig.factory->createDownload(true, info, &error, "downloadspieces", -1, nullptr);
        QVERIFY(merged->setInitData(QVariantHash{{"fragmentsSourceList", fragments}}));
        merged->doCommand(AdcStart);
        QTRY_VERIFY_WITH_TIMEOUT(!merged->isRunning(), 20000);
        QCOMPARE(merged->lastError().code, 2);
        QCOMPARE(merged->lastError().category, std::string("GenericError"));
        // The fragments drew their ids from the same counter.
        QCOMPARE(merged->id(), download->id() + 4);
        // Both downloads are destroyed before the modules that made them are stopped.
        merged.reset();
        download.reset();
        HelperRig::initialize(*helper, false);
    }
};

QTEST_GUILESS_MAIN(TestModuleLibraries)
#include "tst_modulelibraries.moc"
