// The engine's URL questions asked from the main thread and answered from
// the engine's thread by the real module libraries.
#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/abstractdownloadmodule.h"
#include "inet/qt/download/abstractdownloadsmoduleskeeper.h"
#include "inet/qt/download/abstractdownloadsmodulesinsharedlibscollection.h"
#include "inet/qt/download/abstractdownloadsnondlthreadtools.h"
#include "inet/qt/download/downloadsaddonrequirementchecker.h"
#include "qt/db/downloads/abstractdownloadsmodules.h"
#include "../../tests/tables/testdatabase.h"

#include <QMutex>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <optional>

namespace {

// Claims the URLs of one add-on site for itself.
class AddonClaimingModule : public AbstractDownloadModule
{
    Q_OBJECT
public:
    QString uniqueId() override { return QStringLiteral("addonclaimer"); }
    using AbstractDownloadModule::supportedSource;
    // Takes no source, so this module adds no uid to an answer. Its claim shows in requiresAddon
    // alone, which overrideUrlPolicy turns off for the one host it names.
    bool supportedSource(const QUrl&) const override { return false; }
    std::unique_ptr<AbstractDownload> createDownload(qint64, QObject*) override { return nullptr; }
    bool overrideUrlPolicy(const QUrl& url) override { return url.host() == QLatin1String("claimed.addon.example"); }
};

// One acceptableUrl signal as it arrived, together with the thread its handler ran in.
struct ToolsAnswer
{
    // Stays null in the default answer ask() gives after a timeout, so comparing it with &m_engine
    // fails instead of passing on empty fields.
    QThread* thread = nullptr;
    QString text;
    bool acceptable = false;
    QStringList uids;
    QStringList descriptions;
    QList<AbstractDownloadType> types;
    bool requiresAddon = false;
};

// Matches the site itself and its subdomains. The dot in the suffix matters: "video.addon.example"
// matches, while "myaddon.example" does not. The host claimed by AddonClaimingModule matches too,
// so only the module's claim can free it from the requirement.
bool isAddonSite(const QUrl& url)
{
    const QString host = url.host().toLower();
    return host == QLatin1String("addon.example") || host.endsWith(QLatin1String(".addon.example"));
}

} // namespace

class TestNonDlThreadTools : public QObject
{
    Q_OBJECT

    QTemporaryDir m_modulesDir;
    QThread m_engine;
    // Made and released in the engine's thread, as the engine does.
    QObject* m_engineContext = nullptr;
    std::unique_ptr<TestDatabase> m_database;
    QSharedPointer<AbstractDownloadsModules> m_modules;
    QSharedPointer<DownloadsAddonRequirementChecker> m_checker;
    AbstractDownloadsNonDlThreadTools* m_tools = nullptr;
    // Guards both answer lists: the signal handlers append to them in the engine's thread while
    // the tests read them in the main thread.
    QMutex m_mutex;
    QList<ToolsAnswer> m_answers;
    QList<QPair<QStringList, QByteArray>> m_listAnswers;
    QString m_localFile;

    // Runs f in the engine's thread and returns when it is done, so f may capture the caller's
    // locals by reference. Calling it from the engine's thread itself would deadlock. Calls run in
    // the order they were posted, so an empty f waits for whatever was queued to the context
    // before it.
    template <class F>
    void inEngine(F f)
    {
        QMetaObject::invokeMethod(m_engineContext, f, Qt::BlockingQueuedConnection);
    }
    // Removes the oldest answer, or gives nullopt when there is none. Each test has to take the
    // answers it caused, as one left over would be taken for the next test's.
    std::optional<ToolsAnswer> takeAnswer()
    {
        QMutexLocker lock(&m_mutex);
        if (m_answers.isEmpty())
            return std::nullopt;
        return m_answers.takeFirst();
    }
    ToolsAnswer ask(const QString& text)
    {
        m_tools->checkIfAcceptableUrl(text);
        std::optional<ToolsAnswer> answer;
        if (!QTest::qWaitFor([&] { return bool(answer = takeAnswer()); }, 10000))
            return {};
        return *answer;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_modulesDir.isValid());
        // The modules collection is pointed at a directory of its own, holding just these two
        // libraries, so what else was built does not affect the answers.
        for (const char* name : {"libdownloadslocal.so", "libdownloadsprobe.so"})
            QVERIFY(QFile::copy(qEnvironmentVariable("VLT_BIN_DIR") + "/" + name, m_modulesDir.filePath(name)));
        // A copied library doubles as the existing local file whose URL the tests ask about.
        m_localFile = m_modulesDir.filePath("libdownloadslocal.so");
        m_engine.setObjectName("Network thread");
        m_engine.start();
        // Made without a parent, since moveToThread refuses an object that has one. It has to be
        // moved before the first inEngine, which uses it to reach the engine's thread.
        m_engineContext = new QObject;
        m_engineContext->moveToThread(&m_engine);
        // A QObject belongs to the thread that makes it, so these are made inside the engine's
        // thread rather than made here and moved.
        inEngine([this] {
            m_database = std::make_unique<TestDatabase>();
            m_modules = QSharedPointer<AbstractDownloadsModules>::create(
                m_database->db(), nullptr, QSharedPointer<AbstractDownloadsModules::IdCounter>::create(1), nullptr,
                QWeakPointer<QtFfmpegManager>(), nullptr, nullptr, nullptr, nullptr,
                QSharedPointer<AbstractDownloadsModulesInSharedLibsCollection>::create(m_modulesDir.path()), nullptr,
                nullptr, nullptr, nullptr, nullptr, QWeakPointer<QtCloneableObject>());
            m_modules->initialize(true);
            m_checker = QSharedPointer<DownloadsAddonRequirementChecker>::create(m_modules, &isAddonSite);
            m_tools = new AbstractDownloadsNonDlThreadTools(m_modules, m_checker);
        });
        bool loaded = false;
        // The modules may still be loading when initialize returns, so their state is polled, each
        // time in the engine's thread.
        QVERIFY(QTest::qWaitFor([&] {
            inEngine([&] {
                loaded = !m_modules->isInitializeRunning() && m_modules->keeper()
                         && m_modules->keeper()->containsModule("downloadslocal")
                         && m_modules->keeper()->containsModule("downloadsprobe");
            });
            return loaded;
        }, 10000));
        // This module comes from no library, so it is added by hand, once the two loaded ones are
        // known to be there.
        inEngine([this] {
            m_modules->keeper()->addModule(QSharedPointer<AddonClaimingModule>::create());
            m_modules->keeper()->onFinishedAddingModules();
        });
        // The direct connection makes the handler run in whichever thread emits the signal, so
        // currentThread tells where the answer was really made. A queued one would run in the
        // thread of m_tools and hide an emission from elsewhere.
        connect(m_tools, &AbstractDownloadsNonDlThreadTools::acceptableUrl, m_tools,
                [this](QString text, bool acceptable, QStringList uids, QStringList descriptions,
                       QList<AbstractDownloadType> types, bool requiresAddon) {
                    QMutexLocker lock(&m_mutex);
                    m_answers.append({QThread::currentThread(), text, acceptable, uids, descriptions, types, requiresAddon});
                }, Qt::DirectConnection);
        connect(m_tools, &AbstractDownloadsNonDlThreadTools::acceptableUrls, m_tools,
                [this](QStringList urls, QByteArray acceptable) {
                    QMutexLocker lock(&m_mutex);
                    m_listAnswers.append({urls, acceptable});
                }, Qt::DirectConnection);
    }
    void cleanupTestCase()
    {
        inEngine([this] {
            delete m_tools;
            m_checker.reset();
            // Already null when noAnswerWithoutTheModules has run.
            if (m_modules)
                m_modules->initialize(false);
            // Released before the database it was created over.
            m_modules.reset();
            m_database.reset();
        });
        delete m_engineContext;
        // A QThread has to be finished before it is destroyed, hence the wait after quit.
        m_engine.quit();
        m_engine.wait();
    }

    // The call returns while the engine is busy; the answer comes from the engine's thread.
    void answeredLaterFromTheEngineThread()
    {
        QSemaphore gate;
        // Keeps the engine's event loop inside acquire, so the question below can only queue
        // behind it. The lambda refers to the local gate, which therefore has to be released
        // before the test ends.
        QMetaObject::invokeMethod(m_engineContext, [&gate] { gate.acquire(); }, Qt::QueuedConnection);
        m_tools->checkIfAcceptableUrl(QUrl::fromLocalFile(m_localFile).toString());
        // An answer made within the call itself would already be in the list here.
        QVERIFY(!takeAnswer());
        gate.release();
        std::optional<ToolsAnswer> answer;
        QVERIFY(QTest::qWaitFor([&] { return bool(answer = takeAnswer()); }, 10000));
        QCOMPARE(answer->thread, &m_engine);
        QVERIFY(answer->acceptable);
        QCOMPARE(answer->uids, QStringList{"downloadslocal"});
        QCOMPARE(answer->descriptions.size(), 1);
        QCOMPARE(answer->types.size(), 1);
        QVERIFY(!answer->requiresAddon);
    }

    // An empty uids list also means that the text is expected to be unacceptable, as singleTexts
    // derives that flag from it.
    void singleTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("uids");
        QTest::addColumn<bool>("requiresAddon");
        QTest::newRow("test URL") << "test://dsd/?size=100" << QStringList{"downloadsprobe"} << false;
        QTest::newRow("not a URL") << "just some words" << QStringList() << false;
        QTest::newRow("empty") << "" << QStringList() << false;
        QTest::newRow("no module takes it") << "gopher-ish://x" << QStringList() << false;
        QTest::newRow("add-on site") << "https://video.addon.example/watch" << QStringList() << true;
        // isAddonSite accepts this host just like the one in the row above; the different result
        // comes from overrideUrlPolicy.
        QTest::newRow("add-on site claimed by a module")
            << "https://claimed.addon.example/watch" << QStringList() << false;
    }
    void singleTexts()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, uids);
        QFETCH(bool, requiresAddon);
        const ToolsAnswer answer = ask(text);
        QCOMPARE(answer.thread, &m_engine);
        QCOMPARE(answer.text, text);
        QCOMPARE(answer.acceptable, !uids.isEmpty());
        QCOMPARE(answer.uids, uids);
        QCOMPARE(answer.descriptions.size(), uids.size());
        QCOMPARE(answer.types.size(), uids.size());
        QCOMPARE(answer.requiresAddon, requiresAddon);
        // The direct call, made from the main thread, has to agree with what the signal reported.
        QCOMPARE(m_tools->requiresAddonInstallation(QUrl(text)), requiresAddon);
    }

    void listsGiveOneBytePerUrl()
    {
        // The first and last are accepted, by the probe and the local module; the empty text and
        // the plain word are not.
        const QStringList urls{"test://dsd/?size=1", "", "nonsense", QUrl::fromLocalFile(m_localFile).toString()};
        m_tools->checkIfAcceptableUrls(urls);
        QVERIFY(QTest::qWaitFor([&] {
            QMutexLocker lock(&m_mutex);
            return !m_listAnswers.isEmpty();
        }, 10000));
        // A list question is answered by acceptableUrls alone, with no acceptableUrl for its
        // entries.
        QVERIFY(takeAnswer() == std::nullopt);
        QMutexLocker lock(&m_mutex);
        QCOMPARE(m_listAnswers.first().first, urls);
        // The length is given because the bytes contain zeros: without it the literal would end
        // after the first byte.
        QCOMPARE(m_listAnswers.first().second, QByteArray("\x01\x00\x00\x01", 4));
    }

    // Without the modules object nothing is answered and nothing breaks.
    void noAnswerWithoutTheModules()
    {
        // Leaves the fixture without modules for good, so this has to stay the last test; Qt Test
        // runs the slots in the order of their declaration.
        inEngine([this] {
            m_modules->initialize(false);
            m_modules.reset();
        });
        m_tools->checkIfAcceptableUrl("test://dsd/?size=1");
        m_tools->checkIfAcceptableUrls({"test://dsd/?size=1"});
        // The same host gave true in singleTexts while the modules were there.
        QVERIFY(!m_tools->requiresAddonInstallation(QUrl("https://video.addon.example/")));
        // Whatever the engine had queued has run.
        inEngine([] {});
        QVERIFY(!takeAnswer());
        QMutexLocker lock(&m_mutex);
        // The one entry is the answer listsGiveOneBytePerUrl read without removing, so a size of 1
        // means that nothing was added here.
        QVERIFY(m_listAnswers.size() == 1);
    }
};

QTEST_MAIN(TestNonDlThreadTools)
#include "tst_nondlthreadtools.moc"
