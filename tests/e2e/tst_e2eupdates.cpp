// The update road as a user's program runs it, a process per run over one
// temporary HOME: check, a download killed midway, the restore, a failed
// install retried at the next start, and a stored installer that was changed;
// a restored installer goes with the run that restored it.
#include "e2euser.h"
#include "testcodesigning.h"
#include "updateservicefake.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestE2eUpdates : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    UpdateServiceFake m_service;
    TestCodeSigning m_keys;
    QByteArray m_installer;

    std::unique_ptr<QProcess> start(const QString& step)
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", m_home.path());
        env.insert("XDG_CACHE_HOME", m_home.filePath("cache"));
        // A run killed midway leaves its temporary files: they go with the home.
        QDir().mkpath(m_home.filePath("tmp"));
        env.insert("TMPDIR", m_home.filePath("tmp"));
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(E2eUser::program("e2eupdater"), {step, m_service.checkUrl(), m_home.filePath("trust.pem"),
                                                  E2eUser::program("libdownloadsweb.so")});
        return p;
    }

    // One run to its end, this process serving meanwhile.
    QStringList run(const QString& step)
    {
        auto p = start(step);
        if (!QTest::qWaitFor([&] { return p->state() == QProcess::NotRunning; }, 90000))
            return {"<timed out>"};
        return QString::fromUtf8(p->readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }

    QStringList installerArgs() const
    {
        QFile f(m_home.filePath("installer.args"));
        if (!f.open(QIODevice::ReadOnly))
            return {"<not run>"};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    static QString valueOf(const QStringList& lines, const QString& head)
    {
        for (const QString& l : lines) {
            if (l.startsWith(head))
                return l.mid(head.size());
        }
        return "<missing " + head + ">";
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        m_keys.makeCa("ca", "Test Root");
        m_keys.makeSigner("maker", "Veltrane Updates", "ca");
        QVERIFY(m_keys.writeTrustFile(m_home.filePath("trust.pem"), {"ca"}));
        // The installer logs its arguments and fails while the marker is there.
        const QString script = QString("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1'\n"
                                       "[ -e '%2' ] && exit 3\nexit 0\n")
                                   .arg(m_home.filePath("installer.args"), m_home.filePath("fail"));
        m_installer = m_keys.sign(script.toUtf8() + QByteArray(2 * 1024 * 1024, '#') + "\n",
                                  TestCodeSigning::versionRecord("2.0.0.1", "2.0.0.1"), "maker");
        m_service.offer("2.0.0.1", m_installer, "/S \"/NAME=a b\"");
    }

    void road()
    {
        // Run 1 finds the update.
        QStringList out = run("check");
        QVERIFY2(out.contains("checked 2.0.0.1"), qPrintable(out.join('\n')));
        QCOMPARE(valueOf(out, "restored "), QString("0 0 - lastSucc=0"));
        QCOMPARE(m_service.checks().size(), 1);
        const QString lastSucc = valueOf(out, "restored ");

        // Run 2 shows it without a check and is killed mid-download.
        m_service.offer("2.0.0.1", m_installer, "/S \"/NAME=a b\"");
        m_service.serveFile("/files/vlt-setup.bin", m_installer, 2048);
        auto p = start("download");
        QVERIFY(QTest::qWaitFor([&] { return p->canReadLine() || p->state() == QProcess::NotRunning; }, 30000));
        const QString shown = QString::fromUtf8(p->readLine()).trimmed();
        QVERIFY2(shown.startsWith("restored 0 3 2.0.0.1 lastSucc="), qPrintable(shown));
        QVERIFY(shown != "restored 0 3 2.0.0.1 lastSucc=0");
        QVERIFY(QTest::qWaitFor([&] { return p->canReadLine() || p->state() == QProcess::NotRunning; }, 30000));
        QCOMPARE(QString::fromUtf8(p->readLine()).trimmed(), QString("downloading"));
        p->kill();
        QVERIFY(p->waitForFinished(10000));
        QCOMPARE(p->exitStatus(), QProcess::CrashExit);
        QCOMPARE(m_service.checks().size(), 1);

        // Run 3 restores the same update and check times.
        out = run("show");
        QCOMPARE("restored " + valueOf(out, "restored "), shown);
        QCOMPARE(m_service.checks().size(), 1);

        // Run 4 downloads, verifies and installs; the installer fails.
        m_service.serveFile("/files/vlt-setup.bin", m_installer);
        QFile(m_home.filePath("fail")).open(QIODevice::WriteOnly);
        out = run("install");
        QVERIFY2(out.contains("downloaded 1"), qPrintable(out.join('\n')));
        QVERIFY2(out.contains("installed 0 unknown setup error: 3"), qPrintable(out.join('\n')));
        QCOMPARE(valueOf(out, "flags "), QString("1"));
        const QString stored = valueOf(out, "stored 2 ");
        QVERIFY2(stored.startsWith(m_home.filePath("updates") + "/"), qPrintable(stored));
        QVERIFY(QFile::exists(stored));

        QFile storedFile(stored);
        QVERIFY(storedFile.open(QIODevice::ReadOnly));
        const QByteArray kept = storedFile.readAll();
        storedFile.close();
        const auto putBack = [&](const QByteArray& bytes) {
            QFile f(stored);
            return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
        };

        // One byte of the stored installer changed: the next run stops at the
        // check, nothing runs, and the refused file goes with that run.
        QFile::remove(m_home.filePath("fail"));
        QFile::remove(m_home.filePath("installer.args"));
        QByteArray changed = kept;
        changed[5] = char(changed[5] ^ 1);
        QVERIFY(putBack(changed));
        const qsizetype fetched = m_service.installerRequests().size();
        out = run("install");
        QVERIFY2(out.contains("installed 0 Signature check failure."), qPrintable(out.join('\n')));
        QCOMPARE(installerArgs(), QStringList{"<not run>"});
        QCOMPARE(m_service.installerRequests().size(), fetched);
        QVERIFY(!QFile::exists(stored));

        // The run after the failed install retries it at its start, from the
        // stored file, without a download; the installed file goes with the run.
        QVERIFY(putBack(kept));
        out = run("start");
        QVERIFY2(out.contains("retried 1 "), qPrintable(out.join('\n')));
        QCOMPARE(valueOf(out, "flags "), QString("0"));
        QCOMPARE(m_service.installerRequests().size(), fetched);
        QCOMPARE(m_service.checks().size(), 1);
        const QStringList expected{"/S", "/NAME=a b", "/DIR=" + QFileInfo(E2eUser::program("e2eupdater")).absolutePath()};
        QCOMPARE(installerArgs(), expected);
        QVERIFY(!QFile::exists(stored));
    }
};

QTEST_MAIN(TestE2eUpdates)
#include "tst_e2eupdates.moc"
