// A user whose downloads' files are gone starts vlt twice: the first start
// stores since when each download's files are missing, the next keeps those
// dates, and with the removal of such downloads on, takes away only those
// missing for thirty days.
#include <QtTest>

#include <QSqlDatabase>
#include <QSqlQuery>

#include "e2edesktop.h"
#include "e2elibrary.h"
#include "e2euser.h"

#include <memory>

namespace {

constexpr int MissingStartMs = 120000;
constexpr qint64 MissingDownloads = 600;
constexpr qint64 MissingDaySecs = 86400;

// Runs `text` on the user's database; the first column of each row.
QList<qint64> missingLibraryQuery(const E2eUser& user, const QString& text)
{
    QList<qint64> values;
    {
        auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("e2emissinglibrary"));
        db.setDatabaseName(user.dataDir() + QStringLiteral("/db.sqlite"));
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(text)) {
                while (query.next())
                    values.append(query.value(0).toLongLong());
            } else {
                values.append(-1);
            }
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("e2emissinglibrary"));
    return values;
}

qint64 missingLibraryCount(const E2eUser& user, const QString& table)
{
    const QList<qint64> count = missingLibraryQuery(user, QStringLiteral("SELECT count(*) FROM ") + table);
    return count.isEmpty() ? -1 : count.first();
}

QList<qint64> missingLibraryDates(const E2eUser& user)
{
    return missingLibraryQuery(
        user, QStringLiteral("SELECT missingFilesSince FROM downloadsWithMissingFilesStats ORDER BY downloadId"));
}

} // namespace

class TestE2eMissingLibrary : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void aNextStartKeepsTheDatesAndRemovesOnlyTheOldOnes();

private:
    std::unique_ptr<E2eDesktop> m_desktop;
    std::unique_ptr<E2eUser> m_user;
};

void TestE2eMissingLibrary::initTestCase()
{
    QVERIFY2(QFileInfo(E2eUser::vltProgram()).isExecutable(), qPrintable(E2eUser::vltProgram()));
    m_desktop = std::make_unique<E2eDesktop>();
    QVERIFY2(m_desktop->isReady(), "Xvfb and the session bus start");
    m_user = std::make_unique<E2eUser>(*m_desktop);
    QVERIFY(e2eStoreLibrary(*m_user, MissingDownloads, true));
    // The folder is there, the files in it are not.
    QVERIFY(QDir().mkpath(m_user->downloadsDir()));
}

void TestE2eMissingLibrary::cleanupTestCase()
{
    if (m_user)
        m_user->terminateVlts();
}

void TestE2eMissingLibrary::aNextStartKeepsTheDatesAndRemovesOnlyTheOldOnes()
{
    QVERIFY(m_user->storeSettings({{QStringLiteral("AutoRemoveDownloadsWithMissingFiles"), QStringLiteral("0")}}));
    auto vlt = m_user->start({});
    QVERIFY2(m_user->waitUntilReady(1, MissingStartMs), qPrintable(m_user->logTail()));
    const qint64 startedAt = QDateTime::currentSecsSinceEpoch();
    QTRY_COMPARE_WITH_TIMEOUT(missingLibraryCount(*m_user, QStringLiteral("downloadsWithMissingFilesStats")),
                              MissingDownloads, 60000);
    QVERIFY(e2eTerminate(*vlt));
    QList<qint64> first = missingLibraryDates(*m_user);
    QCOMPARE(first.size(), MissingDownloads);
    for (qint64 since : std::as_const(first))
        QVERIFY2(qAbs(since - startedAt) < 300, qPrintable(QString::number(since - startedAt)));

    // Half of them went a month ago; the removal of such downloads is on.
    QVERIFY(missingLibraryQuery(*m_user, QStringLiteral("UPDATE downloadsWithMissingFilesStats SET missingFilesSince = "
                                                        "missingFilesSince - %1 WHERE downloadId % 2 = 0")
                                             .arg(31 * MissingDaySecs))
                .isEmpty());
    QVERIFY(m_user->storeSettings({{QStringLiteral("AutoRemoveDownloadsWithMissingFiles"), QStringLiteral("1")}}));
    vlt = m_user->start({});
    QVERIFY2(m_user->waitUntilReady(2, MissingStartMs), qPrintable(m_user->logTail()));
    QTRY_COMPARE_WITH_TIMEOUT(missingLibraryCount(*m_user, QStringLiteral("downloads")), MissingDownloads / 2, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(missingLibraryCount(*m_user, QStringLiteral("downloadsWithMissingFilesStats")),
                              MissingDownloads / 2, 60000);
    QVERIFY(e2eTerminate(*vlt));

    // The others kept the first start's dates.
    QList<qint64> kept;
    for (qsizetype i = 0; i < first.size(); i += 2)
        kept.append(first.at(i));
    QCOMPARE(missingLibraryDates(*m_user), kept);
    QCOMPARE(missingLibraryQuery(*m_user, QStringLiteral("SELECT count(*) FROM downloads WHERE id % 2 = 0")),
             QList<qint64>{0});
}

QTEST_MAIN(TestE2eMissingLibrary)
#include "tst_e2emissinglibrary.moc"
