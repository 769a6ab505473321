/*
 * Checks how Vlt6Data opens the current database and what it learns from the rows already stored:
 * the next free download and preview ids, the known torrent guids and the saved password scopes.
 * init() points the home and XDG variables into a temporary folder, so each test starts without a
 * database. Several tests fill the database through a first Vlt6Data, let it go out of scope, and
 * open a second one to see what it reads back.
 */
#include <QtTest>

#include <QCryptographicHash>
#include <QSqlQuery>

#include "app/qt/qtnetworkauthrecord.h"
#include "appmiscdata.h"
#include "commonappcorehelper.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "qt/db/downloads/abstractdownloadssqltable.h"
#include "qt/db/downloads/qttagssqltable.h"
#include "qt/db/multithreadedsqldatabasemanager.h"
#include "qt/db/network/qtnetworkpasswordssqltable.h"
#include "qt/db/preview/abstractitemspreviewssqltable.h"
#include "qt/misc/qtappconfigbase.h"
#include "vlt5fixture.h"
#include "vlt6data.h"

namespace {

// Makes the smallest record that these tests save: a new uuid, a module uid and a guid. The record
// comes with a lock of its own, because the table's save() takes the pair and not the bare record.
AbstractDownloadsInfosKeeper::InfoRef vlt6Record(const QString& moduleUid, const QString& guid)
{
    AbstractDownloadPersistentInfo info;
    info.uuid = QUuid::createUuid();
    info.moduleUid = moduleUid;
    info.rarelySet.edit().guid.guid = guid;
    AbstractDownloadsInfosKeeper::InfoRef ref;
    ref.infoPtr = QSharedPointer<AbstractDownloadPersistentInfo>::create(info);
    ref.lockPtr = QSharedPointer<QReadWriteLock>::create();
    return ref;
}

// Lets a test prove that a file was not changed, by comparing digests from before and after. A
// path that cannot be opened as a file, such as a folder, gives an empty result.
QByteArray vlt6FileDigest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

} // namespace

// The current database opened by the main program's own core services, in a
// temporary home.
class TstVlt6Data : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> m_home;

    // Worked out on each call, because the location depends on the variables that init() sets anew
    // for each test.
    QString dbPath() const { return QtAppConfigBase().localDataDir().filePath(QStringLiteral("db.sqlite")); }

private slots:
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid());
        // These must be set before a Vlt6Data is created or dbPath() is called, or the test would
        // work on the real user's database.
        qputenv("HOME", QFile::encodeName(m_home->path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home->filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home->filePath(QStringLiteral("data"))));
    }

    void cleanup() { m_home.reset(); }

    // With no rows the counters start at 1, so 0 is never handed out as an id. Opening also
    // creates the file and leaves all four tables usable.
    void emptyDatabaseStartsBothCountersAtOne()
    {
        Vlt6Data data;
        QVERIFY(!data.openFailed());
        QVERIFY(QFileInfo::exists(dbPath()));
        QCOMPARE(data.nextDownloadId->load(), 1);
        QCOMPARE(data.nextPreviewId->load(), 1);
        QVERIFY(data.existingTorrentGuids.isEmpty());
        QVERIFY(data.storedPasswordScopes.isEmpty());
        for (bool failed : {data.downloadsTable->failed, data.tagsTable->failed, data.networkPasswordsTable->failed,
                            data.previewsTable->failed})
            QVERIFY(!failed);
        // Ids are handed out from the counter, each once.
        QCOMPARE(data.nextDownloadId->fetch_add(1), 1);
        QCOMPARE(data.nextDownloadId->fetch_add(1), 2);
    }

    // Each counter continues one above the highest stored id, whatever the order of saving:
    // downloads 5, 12 and 3 give 13, and preview 7 gives 8.
    void existingRowsAreCounted()
    {
        const QtNetworkAuthScope proxy(true, QUrl(QStringLiteral("http://127.0.0.1:3128")), QString());
        const QtNetworkAuthScope server(false, QUrl(QStringLiteral("https://example.test")), QStringLiteral("r"));
        {
            Vlt6Data first;
            QVERIFY(!first.openFailed());
            QVERIFY(first.downloadsTable->save(5, vlt6Record(QStringLiteral("downloadstorrent"),
                                                             QStringLiteral("ABCDEF0123"))));
            QVERIFY(first.downloadsTable->save(12, vlt6Record(QStringLiteral("downloadsweb"),
                                                              QStringLiteral("WEBGUID"))));
            // Case-sensitive: only this exact uid is a torrent.
            QVERIFY(first.downloadsTable->save(3, vlt6Record(QStringLiteral("DownloadsTorrent"),
                                                             QStringLiteral("OTHER"))));
            QVERIFY(first.previewsTable->save(
                    7, {Vlt5Fixture::png(4, 4), QStringLiteral("image/png"), QSize(4, 4)}));
            QVERIFY(first.networkPasswordsTable->save(proxy, {QStringLiteral("u"), QStringLiteral("p")}));
            QVERIFY(first.networkPasswordsTable->save(server, {QStringLiteral("v"), QStringLiteral("q")}));
        }
        Vlt6Data data;
        QVERIFY(!data.openFailed());
        QCOMPARE(data.nextDownloadId->load(), 13);
        QCOMPARE(data.nextPreviewId->load(), 8);
        // Only the guid of the torrent record is kept, in lower case, so a later lookup has to use
        // lower case too.
        QCOMPARE(data.existingTorrentGuids, QSet<QString>{QStringLiteral("abcdef0123")});
        QCOMPARE(data.storedPasswordScopes, (QSet<QtNetworkAuthScope>{proxy, server}));
    }

    // Opened to wait, nothing stored is read until asked, and then once.
    void storedRowsAreReadWhenAsked()
    {
        {
            Vlt6Data first;
            QVERIFY(first.downloadsTable->save(9, vlt6Record(QStringLiteral("downloadstorrent"), QStringLiteral("AB"))));
            QVERIFY(first.previewsTable->save(4, {Vlt5Fixture::png(4, 4), QStringLiteral("image/png"), QSize(4, 4)}));
        }
        Vlt6Data data(Vlt6Data::ReadsStoredLater);
        QVERIFY(!data.openFailed());
        // The counters are null until readStored() has run, so they must not be used before that.
        QVERIFY(!data.nextDownloadId && !data.nextPreviewId);
        QVERIFY(data.existingTorrentGuids.isEmpty());
        data.readStored();
        // Returns 10, one above the stored id 9, and leaves the counter at 11.
        QCOMPARE(data.nextDownloadId->fetch_add(1), 10);
        QCOMPARE(data.nextPreviewId->load(), 5);
        QCOMPARE(data.existingTorrentGuids, QSet<QString>{QStringLiteral("ab")});
        data.readStored();
        // A second read of the rows would have set the counter back to 10 and handed out that id
        // again.
        QCOMPARE(data.nextDownloadId->load(), 11);
    }

    // A row the program itself would leave out still holds its id and its
    // torrent; reading the facts writes nothing to the file.
    void rowsThatDoNotLoadStillCountAndStayAsTheyAre()
    {
        {
            Vlt6Data first;
            QVERIFY(!first.openFailed());
            QVERIFY(first.downloadsTable->save(4, vlt6Record(QStringLiteral("downloadsweb"), QStringLiteral("W"))));
            QVERIFY(first.downloadsTable->save(30, vlt6Record(QStringLiteral("downloadstorrent"),
                                                              QStringLiteral("BROKEN"))));
            auto database = first.core->databaseManager()->database();
            QSqlQuery query(database);
            // SQLite keeps text that is no number even in an integer column, which makes this a
            // row that the table's own loading rejects.
            QVERIFY(query.exec(QStringLiteral("UPDATE downloads SET parentDownloadId = 'no number' WHERE id = 30")));
            // Confirms that the row really is left out by normal loading; otherwise the test would
            // prove nothing about broken rows.
            QVERIFY(!first.downloadsTable->loadAll().contains(30));
        }
        // Taken after the first instance is gone, so that its own writes are not mistaken for
        // changes made by the second.
        const QByteArray before = vlt6FileDigest(dbPath());
        {
            Vlt6Data data;
            QVERIFY(!data.openFailed());
            // The broken row 30 counts: going by the loadable row 4 alone, the counter would be 5
            // and would later run into id 30.
            QCOMPARE(data.nextDownloadId->load(), 31);
            QCOMPARE(data.existingTorrentGuids, QSet<QString>{QStringLiteral("broken")});
        }
        QCOMPARE(vlt6FileDigest(dbPath()), before);
    }

    void unopenableDatabaseIsLeftAlone_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("garbage") << "garbage";
        QTest::newRow("folder") << "folder";
    }

    // Puts something that is not a database at the expected path. Opening must report failure and
    // must not replace or repair what is there.
    void unopenableDatabaseIsLeftAlone()
    {
        QFETCH(QString, kind);
        QDir().mkpath(QFileInfo(dbPath()).absolutePath());
        if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(dbPath()));
        } else {
            QFile file(dbPath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Eight kilobytes of the same letter lack the header that a SQLite file starts with.
            file.write(QByteArray(8192, 'x'));
        }
        const QByteArray before = vlt6FileDigest(dbPath());
        {
            Vlt6Data data;
            QVERIFY(data.openFailed());
            // The core object exists even after a failed open, but the tables and counters stay
            // null, so callers have to ask openFailed() before they use them.
            QVERIFY(data.core);
            QVERIFY(!data.downloadsTable);
            QVERIFY(!data.nextDownloadId);
        }
        QCOMPARE(vlt6FileDigest(dbPath()), before);
    }

    // setFlags() replaces the whole value, so adding one bit means reading the flags first: 6 | 1
    // gives 7.
    void miscFlagsReadAndWrite()
    {
        Vlt6Data data;
        QVERIFY(!data.openFailed());
        const auto misc = data.core->miscData();
        QCOMPARE(misc->flags(), quint64(0));
        QVERIFY(misc->setFlags(6));
        QCOMPARE(misc->flags(), quint64(6));
        QVERIFY(misc->setFlags(misc->flags() | 0x1));
        QCOMPARE(misc->flags(), quint64(7));
        // The highest of the 64 bits must survive too; a narrower or signed conversion on the way
        // could lose it or change the value.
        QVERIFY(misc->setFlags(quint64(1) << 63));
        QCOMPARE(misc->flags(), quint64(1) << 63);
    }
};

QTEST_MAIN(TstVlt6Data)
#include "tst_vlt6data.moc"
