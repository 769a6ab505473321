#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "tst_enginecrash_runner.h"
#include "loopbackservicesaddress.h"
#include "wwwtestserver.h"

// The engineget program as a benchmark or a user runs it by hand: it must end
// on its own when its folder already holds a file of the download's name.
class TestEngineGet : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_server = std::make_unique<WwwTestServer>();
        // The engine holds transfers back until the services address answers.
        m_server->route("/vlt6/checkupdate/", [](const WwwTestServer::Request&) {
            WwwTestServer::Response response;
            response.body = "{}";
            return response;
        });
        LoopbackServicesAddress::writeSetting(dataFolder() + "/settings.ini", m_server->url("/"));
    }
    void cleanup()
    {
        m_server.reset();
        m_dir.reset();
    }

    // The file is already there and nobody answers the question: the old file
    // stays as it was and the download lands under a new name.
    void anExistingFileKeepsItsContent()
    {
        const QByteArray served(64 * 1024, 'n');
        m_server->serveFile("/same.bin", served);
        QDir().mkpath(downloadFolder());
        const QByteArray old("the user's own file");
        QFile existing(QDir(downloadFolder()).filePath("same.bin"));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write(old);
        existing.close();

        EngineGetProcess run(home(), {"--add", dataFolder(), downloadFolder(),
                                      QString::fromLatin1(m_server->url("/same.bin"))});
        QVERIFY2(run.finishes(60000), run.lines().join('\n').constData());
        QVERIFY(hasMarker(run, "file-exists"));

        QVERIFY(existing.open(QIODevice::ReadOnly));
        QCOMPARE(existing.readAll(), old);
        const QStringList names = QDir(downloadFolder()).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(names.size(), 2);
        for (const QString& name : names) {
            if (name == "same.bin")
                continue;
            QFile landed(QDir(downloadFolder()).filePath(name));
            QVERIFY(landed.open(QIODevice::ReadOnly));
            QCOMPARE(landed.readAll(), served);
        }
    }

    // The engine's own log tells the order: the file's flush, its rename and
    // its folder's flush come before the commit of the record that says
    // finished; without the flush that line never comes.
    void aFinishedFileIsOnTheDiskBeforeItsRecord()
    {
        const QByteArray served(256 * 1024, 'd');
        m_server->serveFile("/durable.bin", served);
        EngineGetProcess run(home(), {"--log", "--add", dataFolder(), downloadFolder(),
                                      QString::fromLatin1(m_server->url("/durable.bin"))});
        QVERIFY2(run.finishes(60000), run.lines().join('\n').constData());
        QFile landed(QDir(downloadFolder()).filePath("durable.bin"));
        QVERIFY(landed.open(QIODevice::ReadOnly));
        QCOMPARE(landed.readAll(), served);

        QByteArrayList log;
        // One file a run, in a folder of the day.
        QDirIterator files(QDir(dataFolder()).filePath("logs"), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile f(files.next());
            QVERIFY(f.open(QIODevice::ReadOnly));
            log += f.readAll().split('\n');
        }
        const auto lineOf = [&log](const QByteArray& text) {
            for (qsizetype i = 0; i < log.size(); ++i)
                if (log.at(i).contains(text))
                    return i;
            return qsizetype(-1);
        };
        const qsizetype flushed = lineOf("[QtFileFlushBatch]: 1 files flushed, renamed, 1 folders flushed");
        const qsizetype committed = lineOf("[AbstractDownloadsSqlWriter]: committed 1 finished downloads");
        QVERIFY2(flushed >= 0, log.join('\n').constData());
        QVERIFY2(committed > flushed, log.join('\n').constData());
    }

    // The runner goes in the main thread while the engine's writers still
    // write: the finished record's commit runs in the engine's stop. Its
    // handlers must not go with the runner (a connection taken apart while
    // another thread emits through it crashed the program), so every write's
    // start marker has its end marker, the stop's writes included.
    void everyWriteShowsItsEnd()
    {
        m_server->serveFile("/ends.bin", QByteArray(128 * 1024, 'e'));
        EngineGetProcess run(home(), {"--add", dataFolder(), downloadFolder(),
                                      QString::fromLatin1(m_server->url("/ends.bin"))});
        QVERIFY2(run.finishes(60000), run.lines().join('\n').constData());
        const QByteArrayList lines = run.lines();
        const qsizetype done = lines.indexOf("done");
        QVERIFY(lines.indexOf("db-write", done) > done);
        QCOMPARE(lines.count("db-written"), lines.count("db-write"));
    }

    // Nothing left to fetch, on a first run or on one after all finished:
    // the program says so and ends by itself.
    void endsWhenNothingIsLeft_data()
    {
        QTest::addColumn<bool>("addFirst");
        QTest::newRow("nothing added") << false;
        QTest::newRow("everything finished before") << true;
    }
    void endsWhenNothingIsLeft()
    {
        QFETCH(bool, addFirst);
        if (addFirst) {
            m_server->serveFile("/once.bin", QByteArray(4096, 'o'));
            EngineGetProcess first(home(), {"--add", dataFolder(), downloadFolder(),
                                            QString::fromLatin1(m_server->url("/once.bin"))});
            QVERIFY2(first.finishes(60000), first.lines().join('\n').constData());
        }
        EngineGetProcess run(home(), {dataFolder(), downloadFolder()});
        QVERIFY2(run.finishes(60000), run.lines().join('\n').constData());
    }

private:
    static bool hasMarker(const EngineGetProcess& run, const QByteArray& name)
    {
        for (const QByteArray& line : run.lines()) {
            if (line.split(' ').value(0) == name)
                return true;
        }
        return false;
    }
    QString home() const { return m_dir->filePath("home"); }
    QString dataFolder() const { return m_dir->filePath("data"); }
    QString downloadFolder() const { return m_dir->filePath("downloads"); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<WwwTestServer> m_server;
};

QTEST_GUILESS_MAIN(TestEngineGet)
#include "tst_engineget.moc"
