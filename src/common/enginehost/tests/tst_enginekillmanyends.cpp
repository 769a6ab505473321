#include <QDir>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include "tst_enginecrash_database.h"
#include "tst_enginecrash_runner.h"
#include "wwwtestserver.h"

// Hundreds of small links through engineget, killed with SIGKILL while their
// downloads end one after another and their records are being written, then
// run again to the end: every link the killed run announced as added still has
// its row, every file lands whole under its own name, and nothing else is left.

namespace {

constexpr int LinkCount = 300;

QByteArray bodyOf(int i)
{
    QByteArray data(4096, Qt::Uninitialized);
    QRandomGenerator generator(quint32(i) + 1);
    for (char& c : data)
        c = char(generator.generate() & 0xff);
    return data;
}

QString nameOf(int i)
{
    return QStringLiteral("s%1.bin").arg(i);
}

QSet<qint64> markedIds(const QByteArrayList& lines, const QByteArray& marker)
{
    QSet<qint64> ids;
    for (const QByteArray& line : lines) {
        const QByteArrayList words = line.split(' ');
        if (words.value(0) == marker)
            ids.insert(words.value(1).toLongLong());
    }
    return ids;
}

QSet<qint64> storedIds(const QString& databasePath)
{
    QSet<qint64> ids;
    readEngineDatabase(databasePath, [&](QSqlQuery& query) {
        if (query.exec("SELECT id FROM downloads"))
            while (query.next())
                ids.insert(query.value(0).toLongLong());
    });
    return ids;
}

} // namespace

class TstEngineKillManyEnds : public QObject
{
    Q_OBJECT
private slots:
    void killedWhileManyDownloadsEnd_data();
    void killedWhileManyDownloadsEnd();
};

void TstEngineKillManyEnds::killedWhileManyDownloadsEnd_data()
{
    QTest::addColumn<int>("finishedBeforeKill");
    // Right after the first add is announced, at the first end, and well into the ends.
    QTest::newRow("at the first add") << 0;
    QTest::newRow("at the first end") << 1;
    QTest::newRow("among the ends") << int(QRandomGenerator::global()->bounded(2, LinkCount / 2));
}

void TstEngineKillManyEnds::killedWhileManyDownloadsEnd()
{
    QFETCH(int, finishedBeforeKill);
    qInfo("killed after %d downloads ended", finishedBeforeKill);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    WwwTestServer server;
    QStringList links;
    for (int i = 0; i < LinkCount; ++i) {
        server.serveFile("/" + nameOf(i).toLatin1(), bodyOf(i));
        links << QString::fromLatin1(server.url("/" + nameOf(i).toLatin1()));
    }
    const QString list = dir.filePath("links.txt");
    {
        QFile file(list);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(links.join('\n').toLatin1() + '\n');
    }
    const QString home = dir.filePath("home"), data = dir.filePath("data"), out = dir.filePath("out");
    QSet<qint64> added;
    {
        EngineGetProcess run(home, {"--list", list, data, out});
        if (finishedBeforeKill == 0)
            QVERIFY2(run.waitForMarker("added", 60000), run.lines().join('\n').constData());
        for (int i = 0; i < finishedBeforeKill; ++i)
            QVERIFY2(run.waitForMarker("finished", 60000), run.lines().join('\n').constData());
        run.kill();
        added = markedIds(run.lines(), "added");
    }
    QVERIFY(!added.isEmpty());
    // An add is announced only once its row is in the file.
    const QSet<qint64> stored = storedIds(QDir(data).filePath("db.sqlite"));
    QVERIFY2(stored.contains(added), qPrintable(QString("%1 added, %2 stored").arg(added.size()).arg(stored.size())));
    {
        EngineGetProcess run(home, {data, out});
        QVERIFY2(run.finishes(120000), run.lines().join('\n').constData());
    }
    // Every stored download ended with its file whole under its own name: a
    // rename the record missed neither leaves a partial file nor a numbered copy.
    QStringList expected;
    for (int i = 0; i < LinkCount; ++i) {
        const QString name = nameOf(i);
        if (!QFile::exists(QDir(out).filePath(name)))
            continue;
        expected << name;
        QFile file(QDir(out).filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY2(file.readAll() == bodyOf(i), qPrintable(name));
    }
    QCOMPARE(int(expected.size()), int(storedIds(QDir(data).filePath("db.sqlite")).size()));
    QVERIFY(expected.size() >= added.size());
    QStringList present = QDir(out).entryList(QDir::Files | QDir::Hidden);
    present.sort();
    expected.sort();
    QCOMPARE(present, expected);
}

QTEST_GUILESS_MAIN(TstEngineKillManyEnds)
#include "tst_enginekillmanyends.moc"
