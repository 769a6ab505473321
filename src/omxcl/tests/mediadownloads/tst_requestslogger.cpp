#include "inet/qt/download/requestslog/abstractdownloadsnetworkrequestslogger.h"

#include "../downloadobjects/fakedownload.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>


class TestRequestsLogger : public QObject
{
    Q_OBJECT

    QStringList logFiles(const QString& folder) const
    {
        return QDir(folder).entryList({"R_*.log"}, QDir::Files, QDir::Name);
    }

    // Log files appear when the writer has processed what it was handed.
    bool waitForFiles(const QString& folder, int count) const
    {
        return QTest::qWaitFor([&] { return logFiles(folder).size() == count; }, 3000);
    }

private slots:
    void finishedDownloadIntoFolderWithoutSecrets()
    {
        QTemporaryDir dir;
        AbstractDownloadsNetworkRequestsLogger logger(dir.path() + "/", false, nullptr);
        FakeDownload d(7);
        d.record.title = "a: b?c";
        d.record.source.url = QUrl("https://user:secret@example.com/v.mp4?token=abc");
        d.record.destination = {DdtFolder, "/media", {}};
        AbstractDownloadFileInfo file;
        file.path = "v.mp4";
        d.record.files = {file};
        logger.registerDownload(&d);

        d.setRunning(true);
        emit d.sendingRequestHeaders(1, {"GET /v.mp4?token=abc HTTP/1.1", "Host: example.com",
                                         "Cookie: sid=42", "Authorization: Bearer xyz"});
        emit d.sendingRequestHeaders(2, {"GET /other HTTP/1.1"});
        // A redirect on the first connection is logged until its first response.
        emit d.sendingRequestHeaders(1, {"GET /v2.mp4 HTTP/1.1", "Referer: https://p.example/?q=1"});
        emit d.gotResponseHeaders(2, {"HTTP/1.1 500 Other"});
        emit d.gotResponseHeaders(1, {"HTTP/1.1 200 OK", "Set-Cookie: sid=43; HttpOnly",
                                      "Location: https://u:p@cdn.example/x?sig=1"});
        emit d.sendingRequestHeaders(1, {"GET /late HTTP/1.1"});
        d.record.flags |= AbstractDownloadPersistentInfo::FlagFinished;
        d.setRunning(false);
        QVERIFY(waitForFiles(dir.path(), 1));

        const QString name = logFiles(dir.path()).first();
        QVERIFY2(QRegularExpression(R"(^R_\d{4}-\d\d-\d\dT\d{6}_1_a bc\.log$)").match(name).hasMatch(),
                 qPrintable(name));
        const QString path = dir.filePath(name);
        QTRY_VERIFY(readFile(path).contains("Saved in the file"));
        const QString text = QString::fromUtf8(readFile(path));
        QCOMPARE(text, QString("======= RESOURCE URL =======\r\nhttps://example.com/v.mp4\r\n"
                               "======= REQUEST HEADERS =======\r\nGET /v.mp4 HTTP/1.1\r\nHost: example.com\r\n"
                               "Cookie: <hidden>\r\nAuthorization: <hidden>\r\n"
                               "======= REQUEST HEADERS =======\r\nGET /v2.mp4 HTTP/1.1\r\n"
                               "Referer: https://p.example/\r\n"
                               "======= RESPONSE HEADERS =======\r\nHTTP/1.1 200 OK\r\nSet-Cookie: <hidden>\r\n"
                               "Location: https://cdn.example/x\r\n"
                               "======= BODY =======\r\nSaved in the file: /media/v.mp4\r\n"));
        // For the user alone.
        const auto permissions = QFile::permissions(path);
        QVERIFY(permissions & QFileDevice::ReadOwner);
        QCOMPARE(permissions & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther),
                 QFileDevice::Permissions());
    }

    void unfinishedDownloadsGetErrorSectionsAndNumbers()
    {
        QTemporaryDir dir;
        AbstractDownloadsNetworkRequestsLogger logger(dir.path(), false, nullptr);
        FakeDownload failed(1), stopped(2);
        failed.record.title = "same";
        failed.record.lastError = AbstractError(404, "HttpError", "x.cpp,1");
        stopped.record.title = "same";
        for (FakeDownload* d : {&failed, &stopped}) {
            logger.registerDownload(d);
            logger.registerDownload(d);
            d->setRunning(true);
            d->setRunning(false);
        }
        QVERIFY(waitForFiles(dir.path(), 2));
        const QStringList names = logFiles(dir.path());
        QVERIFY(names.at(0).endsWith("_1_same.log") || names.at(1).endsWith("_1_same.log"));
        QVERIFY(names.at(0).endsWith("_2_same.log") || names.at(1).endsWith("_2_same.log"));
        const QString first = dir.filePath(names.at(0).endsWith("_1_same.log") ? names.at(0) : names.at(1));
        const QString second = dir.filePath(names.at(0).endsWith("_2_same.log") ? names.at(0) : names.at(1));
        QTRY_VERIFY(readFile(first).contains("|CODE|: 404, |CATEGORY|: HttpError"));
        QTRY_VERIFY(readFile(second).contains("======= ERROR =======\r\n{ERROR: |CODE|: 0,"));
        // Registered twice, logged once.
        QCOMPARE(readFile(first).count("RESOURCE URL"), 1);
    }

    void noFileWithoutACompleteRun()
    {
        QTemporaryDir dir;
        AbstractDownloadsNetworkRequestsLogger logger(dir.path(), false, nullptr);
        FakeDownload running(1);
        running.setRunning(true);
        logger.registerDownload(&running);
        running.setRunning(false);
        {
            FakeDownload destroyed(2);
            logger.registerDownload(&destroyed);
            destroyed.setRunning(true);
        }
        QTest::qWait(50);
        QVERIFY(logFiles(dir.path()).isEmpty());
    }

    void existingLogsRemovedAtStart()
    {
        QTemporaryDir dir;
        for (const char* name : {"R_1.log", "R_x_2_t.log", "R_1.txt", "other.log", "r_low.log"}) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        AbstractDownloadsNetworkRequestsLogger logger(dir.path(), true, nullptr);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name), QStringList({"R_1.txt", "other.log", "r_low.log"}));
    }
};

QTEST_GUILESS_MAIN(TestRequestsLogger)
#include "tst_requestslogger.moc"
