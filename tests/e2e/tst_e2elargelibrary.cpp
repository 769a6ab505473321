// A user whose library holds many downloads starts vlt: the window shows the
// newest rows, the program's parts start in their order (the engine's, the
// servers', the list's, the window's) while the engine still works through
// the library, the day's copy of the library is whole, and a stop and a
// second start keep every download.
#include <QtTest>

#include <QSqlDatabase>
#include <QSettings>
#include <QSqlQuery>

#include "e2eaccessibility.h"
#include "e2edesktop.h"
#include "e2elibrary.h"
#include "e2euser.h"

#include <memory>

namespace {

constexpr int LibraryStartMs = 180000;
constexpr qint64 LibraryDownloads = 12000;

// Where a line with `text` first stands in the log; -1 when it is not there.
int largeLibraryLineOf(const QStringList& lines, const QString& text)
{
    for (int i = 0; i < lines.size(); ++i)
        if (lines.at(i).contains(text))
            return i;
    return -1;
}

qint64 largeLibraryStoredCount(const QString& path)
{
    qint64 count = -1;
    {
        auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("e2elargelibrary"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(QStringLiteral("SELECT count(*) FROM downloads"), db);
            if (query.next())
                count = query.value(0).toLongLong();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("e2elargelibrary"));
    return count;
}

// Renames each day's folder of logs to the day before, oldest first; the new names.
QStringList largeLibraryMoveLogsADayBack(const QString& logs)
{
    QStringList moved;
    const QStringList days = QDir(logs).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& day : std::as_const(days)) {
        const QDate date = QDate::fromString(day, QStringLiteral("yyyy-MM-dd"));
        if (!date.isValid())
            continue;
        const QString before = date.addDays(-1).toString(QStringLiteral("yyyy-MM-dd"));
        if (!QDir(logs).rename(day, before))
            return {};
        moved.append(before);
    }
    return moved;
}

} // namespace

class TestE2eLargeLibrary : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void theWindowShowsTheNewestAfterEveryPartStartedInOrder();
    void aSecondStartKeepsEveryDownload();

private:
    std::unique_ptr<E2eDesktop> m_desktop;
    std::unique_ptr<E2eUser> m_user;
    std::unique_ptr<QProcess> m_vlt;
};

void TestE2eLargeLibrary::initTestCase()
{
    QVERIFY2(QFileInfo(E2eUser::vltProgram()).isExecutable(), qPrintable(E2eUser::vltProgram()));
    m_desktop = std::make_unique<E2eDesktop>();
    QVERIFY2(m_desktop->isReady(), "Xvfb and the session bus start");
    m_user = std::make_unique<E2eUser>(*m_desktop);
    m_user->setEnv(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    QVERIFY(e2eStoreLibrary(*m_user, LibraryDownloads));
    // The stored files are not on disk: the library keeps them all the same.
    QVERIFY(m_user->storeSettings({{QStringLiteral("AutoRemoveDownloadsWithMissingFiles"), QStringLiteral("0")}}));
}

void TestE2eLargeLibrary::cleanupTestCase()
{
    if (m_user)
        m_user->terminateVlts();
}

void TestE2eLargeLibrary::theWindowShowsTheNewestAfterEveryPartStartedInOrder()
{
    m_vlt = m_user->start({});
    QVERIFY2(m_user->waitUntilReady(1, LibraryStartMs), qPrintable(m_user->logTail()));
    E2eAccessibility accessibility(m_desktop->busAddress());
    QVERIFY2(accessibility.isConnected(), "the session bus starts the accessibility bus");
    // Newest first, in the list's default order.
    QStringList seen;
    QTRY_VERIFY2_WITH_TIMEOUT((seen = accessibility.namesOf(m_vlt->processId())).contains(e2eLibraryTitle(LibraryDownloads)) &&
                                  seen.contains(e2eLibraryTitle(LibraryDownloads - 1)),
                              qPrintable(seen.join(QLatin1String(" | "))), 60000);
    QVERIFY2(!seen.contains(e2eLibraryTitle(1)), "the oldest is far below the first page");
    const QString artifacts = qEnvironmentVariable("VLT_E2E_ARTIFACTS", QDir::tempPath());
    QDir().mkpath(artifacts);
    QVERIFY(m_desktop->screenshot(artifacts + QStringLiteral("/large-library-window.png")));

    // Each part started once, after the one it stands on: the window's before
    // the engine's servers, which the first page does not need, and the
    // automatic start's first pass after the window.
    // The database's check of every page comes after the window too.
    QStringList lines;
    const QString missingFilesCheck = QStringLiteral("[DmCoreMiscDiskTasksModule]: the check of missing files begins");
    QTRY_VERIFY((lines = m_user->logLines()).filter(QStringLiteral("the automatic start begins")).size() == 1
                && lines.filter(QStringLiteral("[CommonAppCoreHelper]: the database's check found it intact")).size() == 1
                && lines.filter(missingFilesCheck).size() == 1);
    const QString qmlStarted = QStringLiteral("[AppQmlModule]: initialize(1) started");
    const QStringList chain = {
        QStringLiteral("[DmCoreDownloadsModule]: initialize(1) finished"),
        QStringLiteral("[DmCoreModule]: initializeSelfAfter(1) finished"),
        QStringLiteral("[AppAbstractUiBackendModule]: initialize(1) finished"),
        QStringLiteral("[AppAbstractUiDirectlyConnectedFrontendModule]: initialize(1) started"),
        qmlStarted,
        QStringLiteral("[AppRemoteBackendServerCoreModule]: initialize(1) started"),
        QStringLiteral("[AppRemoteControlServerModule]: initialize(1) finished"),
        QStringLiteral("[AppModule]: all modules started"),
    };
    int previous = -1;
    for (const QString& step : chain) {
        const int at = largeLibraryLineOf(lines, step);
        QVERIFY2(at > previous, qPrintable(step + QLatin1Char('\n') + m_user->logTail()));
        QCOMPARE(lines.filter(step).size(), 1);
        previous = at;
    }
    const int qml = largeLibraryLineOf(lines, qmlStarted);
    // The list's rows past its first page were made beside the window's thread, and were all there for its first frame.
    const QString rowsMade = QStringLiteral("[AbstractUiDownloadsModel]: the first list's %1 rows made, %2 of them beside")
                                 .arg(LibraryDownloads)
                                 .arg(LibraryDownloads - 512);
    QCOMPARE(lines.filter(rowsMade).size(), 1);
    QVERIFY2(largeLibraryLineOf(lines, rowsMade) <
                 largeLibraryLineOf(lines, QStringLiteral("[AppQmlModule]: the main window's first frame at monotonic")),
             qPrintable(m_user->logTail()));
    // The engine's telemetry too: its first start writes the list's state to the disk.
    for (const QString step : {QStringLiteral("[AppQmlModule]: the main window's first frame at monotonic"),
                               QStringLiteral("[DmCoreDownloadsModule]: the automatic start begins"),
                               QStringLiteral("[AppModule]: added module AppBackendTelemetryModule")}) {
        QVERIFY2(largeLibraryLineOf(lines, step) > qml, qPrintable(step + QLatin1Char('\n') + m_user->logTail()));
        QCOMPARE(lines.filter(step).size(), 1);
    }
    // The first start of this version looks for the previous one with migrator once the first page is shown.
    const int firstPage = largeLibraryLineOf(lines, QStringLiteral("[AppQmlModule]: the main window's first frame at monotonic"));
    const QString previousVersion = QStringLiteral("Checking if we have replaced VLT5...");
    QVERIFY2(largeLibraryLineOf(lines, previousVersion) > firstPage, qPrintable(m_user->logTail()));
    QCOMPARE(lines.filter(previousVersion).size(), 1);
    QCOMPARE(lines.filter(QStringLiteral("No, we have not replaced VLT5")).size(), 1);
    // So does the look at every download's files, and it comes once.
    QVERIFY2(largeLibraryLineOf(lines, missingFilesCheck) > firstPage, qPrintable(m_user->logTail()));
    QCOMPARE(lines.filter(missingFilesCheck).size(), 1);
    const QStringList failed = lines.filter(QStringLiteral("initialize(1) failed"));
    QVERIFY2(failed.isEmpty(), qPrintable(failed.join('\n')));
    // Started late, it still records a list with downloads, which a next start's lost-list check reads.
    const QString system = m_user->path(QStringLiteral("config/Ombrix/Veltrane.conf"));
    QTRY_COMPARE(QSettings(system, QSettings::IniFormat).value(QStringLiteral("Debug/DownloadsListState")).toInt(), 2);
}

void TestE2eLargeLibrary::aSecondStartKeepsEveryDownload()
{
    QVERIFY(m_vlt);
    QVERIFY(e2eTerminate(*m_vlt));
    QCOMPARE(largeLibraryStoredCount(m_user->dataDir() + QStringLiteral("/db.sqlite")), LibraryDownloads);
    // The first start's copy, checked while the engine loaded, is in place.
    const QString daily = m_user->dataDir() + QStringLiteral("/backup/db/db.sqlite.daily");
    QCOMPARE(largeLibraryStoredCount(daily), LibraryDownloads);
    QVERIFY(!QFileInfo::exists(daily + QStringLiteral(".new")));
    // The second start comes the next day: the first one's logs are a day old.
    const QStringList days = largeLibraryMoveLogsADayBack(m_user->dataDir() + QStringLiteral("/logs"));
    QVERIFY(!days.isEmpty());
    m_vlt = m_user->start({});
    QVERIFY2(m_user->waitUntilReady(2, LibraryStartMs), qPrintable(m_user->logTail()));
    // vlt keeps one day's logs.
    for (const QString& day : days)
        QTRY_VERIFY2(!QFileInfo::exists(m_user->dataDir() + QStringLiteral("/logs/") + day), qPrintable(day));
    E2eAccessibility accessibility(m_desktop->busAddress());
    QStringList seen;
    QTRY_VERIFY2_WITH_TIMEOUT((seen = accessibility.namesOf(m_vlt->processId())).contains(e2eLibraryTitle(LibraryDownloads)),
                              qPrintable(seen.join(QLatin1String(" | "))), 60000);
    QVERIFY(e2eTerminate(*m_vlt));
    m_vlt.reset();
    QCOMPARE(largeLibraryStoredCount(m_user->dataDir() + QStringLiteral("/db.sqlite")), LibraryDownloads);
}

QTEST_MAIN(TestE2eLargeLibrary)
#include "tst_e2elargelibrary.moc"
