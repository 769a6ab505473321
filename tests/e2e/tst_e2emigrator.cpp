#include <QtTest>

#include <QCryptographicHash>
#include <QProcess>

#include "appimportermarker.h"
#include "e2euser.h"
#include "vlt5fixture.h"

namespace {

struct MigratorRun
{
    bool ended = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

QByteArray digestOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                                          : QByteArray();
}

} // namespace

// migrator as vlt starts it: a user's home with the previous version's data
// in ~/.local/share/Veltrane, the marker and the print option.
class TestE2eMigrator : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> m_home;

    QString oldFolder() const { return m_home->filePath(QStringLiteral(".local/share/Veltrane")); }
    QString oldDatabase() const { return oldFolder() + QStringLiteral("/vlt.sqlite"); }

    MigratorRun run(const QStringList& arguments) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_home->path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_home->filePath(QStringLiteral(".local/share")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home->filePath(QStringLiteral(".config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), m_home->filePath(QStringLiteral(".cache")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home->filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("TMPDIR"), m_home->filePath(QStringLiteral("tmp")));
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(E2eUser::program(QStringLiteral("migrator")), arguments);
        MigratorRun result;
        result.ended = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit;
        result.exitCode = process.exitCode();
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        return result;
    }

    static QString marker() { return QString::fromLatin1(AppImporterMarker); }
    static QString print(const QString& name) { return QStringLiteral("--printVlt5Setting=") + name; }

private slots:
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        for (const char* sub : {".local/share/Veltrane", ".config", ".cache", "run", "tmp"})
            QVERIFY(QDir().mkpath(m_home->filePath(QString::fromLatin1(sub))));
        QFile::setPermissions(m_home->filePath(QStringLiteral("run")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void printsStoredSettings_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("out");
        QTest::newRow("expected version") << QStringList{marker(), print("ExpectingUpdateToVersion")}
                                          << QByteArray("6.36.0.7128\n");
        QTest::newRow("value as next argument, marker last")
            << QStringList{QStringLiteral("--printVlt5Setting"), QStringLiteral("ExpectingUpdateToVersion"), marker()}
            << QByteArray("6.36.0.7128\n");
        QTest::newRow("unknown options pass")
            << QStringList{QStringLiteral("--bogus"), QStringLiteral("positional"), marker(), print("AutoStart")}
            << QByteArray("true\n");
        QTest::newRow("proxy password stays hidden") << QStringList{marker(), print("HttpProxyPassword")} << QByteArray("\n");
        QTest::newRow("Unknown") << QStringList{marker(), print("Unknown")} << QByteArray("filed under unknown\n");
        QTest::newRow("no such name") << QStringList{marker(), print("NoSuchName")} << QByteArray("filed under unknown\n");
        QTest::newRow("a long name of any letters")
            << QStringList{marker(), print(QString(50000, QChar(0x00e9)) + QStringLiteral("\n\t\"'$;"))}
            << QByteArray("filed under unknown\n");
        QTest::newRow("default without row") << QStringList{marker(), print("HistoryDownloadsKeepDaysValue")}
                                             << QByteArray("4294967295\n");
    }
    void printsStoredSettings()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, out);
        QVERIFY(Vlt5Fixture::writeSample(oldDatabase()));
        const QByteArray before = digestOf(oldDatabase());
        const MigratorRun result = run(arguments);
        QVERIFY(result.ended);
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.out, out);
        QCOMPARE(result.err, QByteArray());
        // Print mode finds every table it reads in place: the file is unchanged.
        QCOMPARE(digestOf(oldDatabase()), before);
    }

    void withoutTheMarkerNothingRuns_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no marker") << QStringList{print("ExpectingUpdateToVersion")};
        QTest::newRow("marker inside a longer argument")
            << QStringList{QStringLiteral("x") + marker(), print("ExpectingUpdateToVersion")};
        QTest::newRow("marker as the option's value") << QStringList{print(marker())};
        QTest::newRow("marker in lower case") << QStringList{marker().toLower(), print("ExpectingUpdateToVersion")};
    }
    void withoutTheMarkerNothingRuns()
    {
        QFETCH(QStringList, arguments);
        QVERIFY(Vlt5Fixture::writeSample(oldDatabase()));
        const QByteArray before = digestOf(oldDatabase());
        const MigratorRun result = run(arguments);
        QVERIFY(result.ended);
        QCOMPARE(result.exitCode, 2);
        QCOMPARE(result.out, QByteArray());
        QCOMPARE(result.err, QByteArray());
        QCOMPARE(digestOf(oldDatabase()), before);
    }

    void nothingToPrint_data()
    {
        QTest::addColumn<QByteArray>("file");  // "none": no file
        QTest::newRow("no old database") << QByteArray("none");
        QTest::newRow("garbage") << QByteArray("GIF89a not a database\0\1\2\3", 26).repeated(500);
        QTest::newRow("empty file") << QByteArray();
    }
    void nothingToPrint()
    {
        QFETCH(QByteArray, file);
        if (file != "none") {
            QFile f(oldDatabase());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(file);
        }
        const QByteArray before = digestOf(oldDatabase());
        const MigratorRun result = run({marker(), print("ExpectingUpdateToVersion")});
        QVERIFY(result.ended);
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.out, QByteArray());
        QCOMPARE(result.err, QByteArray());
        QCOMPARE(digestOf(oldDatabase()), before);
        QCOMPARE(QFile::exists(oldDatabase()), file != "none");
        QCOMPARE(QDir(oldFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(),
                 file == "none" ? 0 : 1);
    }

    // Without a name the import runs, which imports nothing yet.
    void emptyNameRunsTheImport()
    {
        QVERIFY(Vlt5Fixture::writeSample(oldDatabase()));
        const MigratorRun result = run({marker(), print(QString())});
        QVERIFY(result.ended);
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.out, QByteArray());
    }
};

QTEST_GUILESS_MAIN(TestE2eMigrator)
#include "tst_e2emigrator.moc"
