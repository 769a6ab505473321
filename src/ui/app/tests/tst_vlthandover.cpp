#include "testslowdown.h"
#include "vltprocessfixture.h"

namespace {

// Short, for the case that waits it out; a sanitized first instance needs more
// to answer the first start.
const int HandOverBoundMs = testScaledMs(3000);

// The first instance continued whatever ends the case.
struct HandOverContinueOnExit
{
    QProcess& process;
    ~HandOverContinueOnExit() { signalChild(process, SIGCONT); }
};

QByteArray handOverPayload(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((quint64(i) * 2654435761u) >> 13);
    return bytes;
}

} // namespace

// A second start hands its download to a real first instance and ends with
// the first instance's answer: 0 added, 3 refused, failed or unanswered.
class TestVltHandOver : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void answers_data();
    void answers();
    void stoppedInstanceIsNotWaitedForPastTheBound();

private:
    std::unique_ptr<VltUser> m_user;
    std::unique_ptr<LoopbackWww> m_www;
    std::unique_ptr<QProcess> m_first;
};

void TestVltHandOver::initTestCase()
{
    QVERIFY2(QFileInfo(VltUser::program()).isExecutable(), qPrintable(VltUser::program()));
    m_user = std::make_unique<VltUser>();
    const QString www = m_user->path(QStringLiteral("www"));
    QVERIFY(LoopbackWww::addOnlineCheckAnswer(www));
    for (const auto& [name, size] : {std::pair{"f.bin", 300000}, std::pair{"dialog.bin", 1000},
                                     std::pair{"stopped.bin", 1000}, std::pair{"big.bin", 64 * 1024 * 1024}}) {
        QFile file(www + QLatin1Char('/') + QLatin1String(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(handOverPayload(size)), qint64(size));
    }
    m_www = std::make_unique<LoopbackWww>(www);
    QVERIFY2(!m_www->base().isEmpty(), "the loopback server listens");
    m_user->setServicesBaseUrl(m_www->base());
    m_user->setIni(QStringLiteral("handOverTimeoutMs"), HandOverBoundMs);
    m_first = m_user->start({QStringLiteral("--hidden")});
    QVERIFY(m_user->waitForLogLine(ReadyLine, 1, 60000));
}

void TestVltHandOver::cleanupTestCase()
{
    if (!m_first)
        return;
    int exitCode = -2;
    QVERIFY(terminate(*m_first, exitCode));
    QCOMPARE(exitCode, 0);
}

void TestVltHandOver::answers_data()
{
    QTest::addColumn<QStringList>("arguments"); // "%1": the server's base URL
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("reason"); // on standard error; empty: nothing there
    QTest::addColumn<QString>("storedError"); // in the first instance's record; empty: none
    QTest::newRow("added") << QStringList{"-s", "%1f.bin"} << 0 << QString() << QString();
    QTest::newRow("64 MiB, added") << QStringList{"-s", "%1big.bin"} << 0 << QString() << QString();
    QTest::newRow("404: added, and failed")
        << QStringList{"-s", "%1missing.bin"} << 3
        << QStringLiteral("The running instance of Veltrane added the download, and it failed: HTTP Error 404.")
        << QStringLiteral("HTTP Error 404");
    QTest::newRow("a scheme no module takes")
        << QStringList{"-s", "nosuch://host/x"} << 3
        << QStringLiteral("The running instance of Veltrane did not add the download: Unsupported URL.") << QString();
    // The user decides in the running instance's dialog; nobody waits for that.
    QTest::newRow("not silent: to the user") << QStringList{"%1dialog.bin"} << 0 << QString() << QString();
}

void TestVltHandOver::answers()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, reason);
    QFETCH(QString, storedError);
    for (QString& argument : arguments)
        argument = argument.arg(m_www->base());
    int code = -2;
    QByteArray err;
    QVERIFY(m_user->run(arguments, 30000, code, &err));
    QVERIFY2(code == exitCode, err.constData());
    // The answer, never the bound, decided: one line, or nothing.
    QCOMPARE(QString::fromLocal8Bit(err).trimmed(), reason);
    if (exitCode != 0)
        QVERIFY(m_user->logLines().contains(QStringLiteral("[AppSingleInstanceManagerModule]: ") + reason));
    if (storedError.isEmpty())
        return;
    // The first instance keeps the failed download, with the server's status.
    const QString url = arguments.last();
    QByteArray stored;
    QElapsedTimer timer;
    timer.start();
    while (stored.isEmpty() && timer.elapsed() < 15000) {
        for (const QVariantList& row : m_user->downloadsRows(QStringLiteral("url, lastResult")))
            if (row.value(0).toString() == url)
                stored = row.value(1).toByteArray();
        if (stored.isEmpty())
            QTest::qWait(200);
    }
    QByteArray utf16;
    for (const QChar c : storedError)
        utf16 += QByteArray(1, char(c.unicode() >> 8)) + char(c.unicode() & 0xff);
    QVERIFY2(stored.contains(utf16), stored.toHex().constData());
}

void TestVltHandOver::stoppedInstanceIsNotWaitedForPastTheBound()
{
    QVERIFY(signalChild(*m_first, SIGSTOP));
    HandOverContinueOnExit resume{*m_first};
    int code = -2;
    QByteArray err;
    QElapsedTimer timer;
    timer.start();
    QVERIFY(m_user->run({QStringLiteral("-s"), m_www->base() + QStringLiteral("stopped.bin")}, 30000, code, &err));
    const qint64 elapsed = timer.elapsed();
    QVERIFY2(code == 3, err.constData());
    QVERIFY2(elapsed >= HandOverBoundMs && elapsed < HandOverBoundMs + 10000, qPrintable(QString::number(elapsed)));
    QVERIFY2(err.contains(QStringLiteral("no answer within %1 ms").arg(HandOverBoundMs).toLatin1()), err.constData());
}

QTEST_MAIN(TestVltHandOver)
#include "tst_vlthandover.moc"
