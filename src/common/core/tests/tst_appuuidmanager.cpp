#include <QtTest>
#include "coretesthome.h"
#include <QUuid>

#include "appcoreinitstates.h"
#include "appdataaccesshelper.h"
#include "appmiscdata.h"
#include "appqsettings.h"
#include "appuuidmanager.h"
#include "coretestdb.h"
#include "qt/db/multithreadedsqldatabasemanager.h"
#include "qt/db/qtappmiscdatacachedsqltable.h"

// The installation id in its two stores, misc data and "settings.ini": which
// wins, what is repaired, and what the state text tells when storing fails.
class TstAppUuidManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void loading_data();
    void loading();
    void refusedWriteIsDescribed();
    void newIdentity();
    void importOnlyWithoutIdentity();

private:
    struct Stores
    {
        QSharedPointer<MultiThreadedSqlDatabaseManager> db;
        QSharedPointer<AppDataAccessHelper> dataAccess;
        QSharedPointer<AppMiscData> misc;
        QSharedPointer<AppQSettings> ini;
        QSharedPointer<AppCoreInitStates> states;
        std::unique_ptr<AppUuidManager> make()
        {
            return std::make_unique<AppUuidManager>(ini, misc, states, dataAccess, db);
        }
    };
    Stores open();

    QTemporaryDir m_root;
    QDir m_dir;
};

namespace {
const QString kUuidA = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
const QString kUuidB = QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7");
} // namespace

void TstAppUuidManager::initTestCase()
{
    QVERIFY(m_root.isValid());
    coreTestUseHome(m_root.filePath("home"));
}

void TstAppUuidManager::init()
{
    static int n = 0;
    m_dir = QDir(m_root.filePath(QString::number(++n)));
    QVERIFY(m_dir.mkpath("."));
}

TstAppUuidManager::Stores TstAppUuidManager::open()
{
    static int n = 0;
    Stores s;
    s.dataAccess = QSharedPointer<AppDataAccessHelper>::create(m_dir, nullptr);
    s.db = QSharedPointer<MultiThreadedSqlDatabaseManager>::create(s.dataAccess->dbFilePath(),
                                                                   QStringLiteral("u%1").arg(++n));
    s.db->openDatabase();
    s.misc = QSharedPointer<AppMiscData>::create(QSharedPointer<QtAppMiscDataCachedSqlTable>::create(s.db));
    s.ini = QSharedPointer<AppQSettings>::create(m_dir.filePath("settings.ini"));
    s.states = QSharedPointer<AppCoreInitStates>::create();
    return s;
}

void TstAppUuidManager::loading_data()
{
    QTest::addColumn<QString>("misc");
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QString>("adopted");
    QTest::addColumn<bool>("writes");
    QTest::newRow("equal stores") << kUuidA << kUuidA << kUuidA << false;
    QTest::newRow("misc empty") << QString() << kUuidA << kUuidA << true;
    QTest::newRow("braces in misc") << "{" + kUuidA + "}" << kUuidA << kUuidA << true;
    QTest::newRow("braces in ini") << QString() << "{" + kUuidA + "}" << kUuidA << true;
    QTest::newRow("stores differ") << kUuidA << kUuidB << kUuidA << true;
    QTest::newRow("ini empty") << kUuidB << QString() << kUuidB << true;
}

void TstAppUuidManager::loading()
{
    QFETCH(QString, misc);
    QFETCH(QString, ini);
    QFETCH(QString, adopted);
    QFETCH(bool, writes);
    {
        auto s = open();
        if (!misc.isEmpty())
            QVERIFY(s.misc->setUuid(misc));
        if (!ini.isEmpty()) {
            s.ini->setUuid(ini);
            s.ini->sync();
        }
    }
    const QString iniPath = m_dir.filePath("settings.ini");
    const QByteArray iniBefore = [&] {
        QFile f(iniPath);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();

    auto s = open();
    CoreTestCommitCounter commits(*s.db);
    auto manager = s.make();
    QCOMPARE(manager->uuid(), adopted);
    QCOMPARE(s.states->uuidState(), QString());
    QCOMPARE(s.misc->uuid(), adopted);
    QCOMPARE(s.ini->uuid(), adopted);
    if (!writes) {
        QCOMPARE(commits.commits(), 0);
        QFile f(iniPath);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), iniBefore);
    } else {
        QVERIFY(commits.commits() > 0 || misc == adopted);
    }
    // A second start finds both stores in agreement.
    s.ini->sync();
    auto again = open();
    CoreTestCommitCounter none(*again.db);
    QCOMPARE(again.make()->uuid(), adopted);
    QCOMPARE(none.commits(), 0);
}

void TstAppUuidManager::refusedWriteIsDescribed()
{
    {
        // An older, broken table: a third column that no write fills.
        auto s = open();
        auto [q, ok] = s.db->createQuery();
        QVERIFY(q.exec("DROP TABLE miscData"));
        QVERIFY(q.exec("CREATE TABLE miscData (Name TEXT PRIMARY KEY, Value BLOB, Extra TEXT NOT NULL)"));
        s.ini->setUuid(kUuidA);
        s.ini->sync();
    }
    auto s = open();
    auto manager = s.make();
    const QString state = s.states->uuidState();
    QVERIFY2(state.startsWith("failed to write generated uuid: "), qPrintable(state));
    QVERIFY2(state.contains("; UUID=" + kUuidA), qPrintable(state));
    QVERIFY2(state.contains("; TABLE_COLS=3"), qPrintable(state));
    QVERIFY2(state.contains("; DB_FILE_SIZE="), qPrintable(state));
    QVERIFY(!state.contains("UUID_SETTING_WRITE_FAILURE"));
    QCOMPARE(manager->uuid(), kUuidA); // adopted from the INI file
}

void TstAppUuidManager::newIdentity()
{
    auto s = open();
    auto manager = s.make();
    QVERIFY(manager->uuid().isEmpty());
    QCOMPARE(s.states->uuidState(), QStringLiteral("Not generated yet"));
    manager->createUuidIfRequired();
    const QString id = manager->uuid();
    QCOMPARE(id.size(), 36);
    QVERIFY(!id.contains('{') && !id.contains('}'));
    QVERIFY(!QUuid::fromString(id).isNull());
    QCOMPARE(s.misc->uuid(), id);
    QCOMPARE(s.ini->uuid(), id);
    QCOMPARE(s.states->uuidState(), QString());
    manager->createUuidIfRequired();
    QCOMPARE(manager->uuid(), id);

    AppCoreInitStates states;
    AppUuidManager withoutMisc(s.ini, nullptr, QSharedPointer<AppCoreInitStates>(&states, [](auto*) {}), nullptr,
                               nullptr);
    QCOMPARE(withoutMisc.uuid(), id); // the INI file still holds it
}

void TstAppUuidManager::importOnlyWithoutIdentity()
{
    auto s = open();
    auto manager = s.make();
    manager->importUuid("{" + kUuidB + "}");
    QCOMPARE(manager->uuid(), kUuidB);
    manager->importUuid(kUuidA);
    QCOMPARE(manager->uuid(), kUuidB);
    QCOMPARE(s.misc->uuid(), kUuidB);
}

QTEST_GUILESS_MAIN(TstAppUuidManager)
#include "tst_appuuidmanager.moc"
