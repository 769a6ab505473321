#include <QtTest>

namespace {

const QStringList ReplayTargets{QStringLiteral("hls_playlist"), QStringLiteral("hls_stream"), QStringLiteral("format2_result"),
                                QStringLiteral("media_cookies")};

} // namespace

// The playlist and site-parser readers over every seed of their fuzz corpora,
// started as scripts/fuzz.sh --replay starts the targets: each input is read
// to its result or its clear error (a target traps on anything else).
class tst_E2eParserReplay : public QObject
{
    Q_OBJECT

private slots:
    void corpora_data();
    void corpora();
};

void tst_E2eParserReplay::corpora_data()
{
    QTest::addColumn<QString>("target");
    for (const QString& t : ReplayTargets)
        QTest::newRow(qPrintable(t)) << t;
}

void tst_E2eParserReplay::corpora()
{
    QFETCH(QString, target);
    const QDir corpus(qEnvironmentVariable("VLT_FUZZ_CORPUS") + QLatin1Char('/') + target);
    QStringList files;
    for (const QFileInfo& f : corpus.entryInfoList(QDir::Files, QDir::Name))
        files << f.absoluteFilePath();
    QVERIFY2(files.size() >= 10, qPrintable(corpus.path()));

    QProcess replay;
    replay.start(qEnvironmentVariable("VLT_REPLAY_BIN_DIR") + QStringLiteral("/replay_") + target, files);
    QVERIFY2(replay.waitForStarted(10000), qPrintable(replay.errorString()));
    QVERIFY(replay.waitForFinished(120000));
    const QString err = QString::fromUtf8(replay.readAllStandardError());
    QVERIFY2(replay.exitStatus() == QProcess::NormalExit, qPrintable(err.right(2000)));
    QCOMPARE(replay.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(replay.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), files.size());
    for (int i = 0; i < files.size(); ++i)
        QVERIFY2(lines[i].startsWith("read " + files[i] + " ("), qPrintable(lines[i]));
}

QTEST_GUILESS_MAIN(tst_E2eParserReplay)
#include "tst_e2eparserreplay.moc"
