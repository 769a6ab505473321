// The preprocessor of requests for an engine on another machine, over an
// upload manager the test answers: which local files go up, what replaces
// their sources, and which requests fail before anything is sent; then the
// remote build-and-add holding a request back until it is ready.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "inet/qt/download/abstractnewdownloadsrequestjob.h"
#include "inet/qt/download/abstractnewdownloadsrequestkeyvalue.h"
#include "inet/qt/download/shortbloburlsmanager.h"
#include "newdownloads/abstractuinewdownloadsrequest.h"
#include "partpair.h"
#include "recordingpart.h"
#include "lxipcuidownloadbuildandaddclient.h"
#include "remoteuidownloadbuildandadd.h"
#include "remoteuinewdownloadsrequestspreprocessor.h"
#include "settings/abstractshortbloburlsmanager.h"

namespace {
// Stores uploads and gives no answer by itself. The test calls answer() when it wants, which lets
// it choose the order, leave an upload waiting, answer too late or answer for an id nobody asked
// for.
class AnsweredBlobs : public AbstractShortBlobUrlsManager
{
public:
    struct Upload
    {
        qint64 id;
        QString name;
        QString mimeType;
        QByteArray bytes;
    };
    // These ids number the uploads from 1 and have nothing to do with the ids of the download
    // requests, so tests take them from the stored upload.
    qint64 nextRequestId() override { return m_next++; }
    void generateBlobUrl(qint64 requestId, QString name, QString mimeType, QByteArray bytes) override
    {
        uploads.append({requestId, name, mimeType, bytes});
    }
    // The id is not compared with the stored uploads, so an unknown one is emitted as well. The
    // receiver has to sort out which ids are its own.
    void answer(qint64 id, const QString& url) { emit generatedUrl(id, url); }
    QList<Upload> uploads;

private:
    qint64 m_next = 1;
};

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    QFile f(dir.filePath(name));
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    // The file is closed when f goes out of scope, so its content is written by the time the
    // caller uses the path. The path is returned even if opening failed.
    return f.fileName();
}

// The records are held by shared pointers, so when the preprocessor replaces a source the test
// sees it in the request it passed in.
QSharedPointer<AbstractUiNewDownloadsRequest> request(qint64 id, const QList<QUrl>& sources)
{
    AbstractNewDownloadsRequestJob job;
    job.id = id;
    for (const QUrl& url : sources) {
        auto info = QSharedPointer<AbstractDownloadPersistentInfo>::create();
        info->source.url = url;
        job.request.downloads.append(info);
    }
    return QSharedPointer<AbstractUiNewDownloadsRequest>::create(job);
}

QUrl sourceOf(const AbstractUiNewDownloadsRequest& r, int index)
{
    return r.job().request.downloads.at(index)->source.url;
}
} // namespace

class TstRemoteUiNewDownloadsRequestsPreprocessor : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test. The upload manager is new each time, so its list is empty and its ids
    // start at 1 again; the directory is shared, and the files are simply written anew.
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_blobs = QSharedPointer<AnsweredBlobs>::create();
        m_torrent = writeFile(m_dir, "a.TORRENT", "not even bencode"); // taken by its name
        // A tiny bencoded dictionary: d opens it, 8:announce is a key of eight bytes, 3:abc a
        // value of three, e closes it. The name has no suffix, so the content has to give it away
        // as a torrent.
        m_unsuffixed = writeFile(m_dir, "plain", "d8:announce3:abce");
        // Neither its name nor its content is that of a torrent, so this is the file to be
        // refused.
        m_text = writeFile(m_dir, "notes.txt", "hello");
    }

    void whatNeedsPreprocessing()
    {
        RemoteUiNewDownloadsRequestsPreprocessor remote(false, m_blobs), local(true, m_blobs);
        // Both addresses mention .torrent, but neither is a local file. The kind of URL decides
        // first, and the engine can fetch these without help.
        const auto web = request(1, {QUrl("http://h/a.torrent"), QUrl("blob:x.torrent/1/1")});
        const auto file = request(2, {QUrl::fromLocalFile(m_torrent)});
        QVERIFY(!remote.isPreprocessingRequired(web.data()));
        QVERIFY(remote.isPreprocessingRequired(file.data()));
        QVERIFY(!local.isPreprocessingRequired(file.data()));
        QSignalSpy finished(&remote, &RemoteUiNewDownloadsRequestsPreprocessor::finished);
        remote.start(web);
        // The spy has to exist before start(), because a request with nothing to upload is
        // finished while start() is still running.
        QSignalSpy localFinished(&local, &RemoteUiNewDownloadsRequestsPreprocessor::finished);
        local.start(file);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(localFinished.size(), 1);
        QVERIFY(!finished.at(0).at(1).value<AbstractError>().isError());
        // Covers both objects, since they share m_blobs: the web request and the one for the local
        // engine each finished without an upload.
        QVERIFY(m_blobs->uploads.isEmpty());
    }

    void torrentsGoUpAndTheirUrlsComeBackInAnyOrder()
    {
        RemoteUiNewDownloadsRequestsPreprocessor pre(false, m_blobs);
        QSignalSpy finished(&pre, &RemoteUiNewDownloadsRequestsPreprocessor::finished);
        // Index 0 is a web page and stays as it is; indices 1 and 2 are local torrents, one known
        // by its name and one by its content.
        const auto r = request(7, {QUrl("http://h/page"), QUrl::fromLocalFile(m_torrent), QUrl::fromLocalFile(m_unsuffixed)});
        pre.start(r);
        QCOMPARE(m_blobs->uploads.size(), 2);
        QCOMPARE(m_blobs->uploads.at(0).name, "a.TORRENT");
        QCOMPARE(m_blobs->uploads.at(1).name, "plain");
        QCOMPARE(m_blobs->uploads.at(1).mimeType, "application/x-bittorrent");
        QCOMPARE(m_blobs->uploads.at(1).bytes, QByteArray("d8:announce3:abce"));
        m_blobs->answer(m_blobs->uploads.at(1).id, "blob:plain/1/2");
        // One of two uploads is answered, and the later one at that. The request is complete when
        // no upload is outstanding, not when the last one sent comes back.
        QVERIFY(finished.isEmpty());
        m_blobs->answer(555, "blob:nobody/1/9"); // nobody waits for it
        m_blobs->answer(m_blobs->uploads.at(0).id, "blob:a.TORRENT/1/1");
        // The foreign id 555 neither finished the request nor spoiled it; the second real answer
        // completes it, once.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).toLongLong(), 7);
        QVERIFY(!finished.at(0).at(1).value<AbstractError>().isError());
        QCOMPARE(sourceOf(*r, 0), QUrl("http://h/page"));
        // The answers came in the order 2, 1, yet each URL sits at the index of the file it was
        // made from. Assigning them by arrival would swap the two.
        QCOMPARE(sourceOf(*r, 1), QUrl("blob:a.TORRENT/1/1"));
        QCOMPARE(sourceOf(*r, 2), QUrl("blob:plain/1/2"));
    }

    void refusedRequestsSendNothing_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("category");
        QTest::addColumn<int>("code");
        QTest::newRow("not a torrent") << "notes.txt" << "AbstractDownloadsCreateHelperError" << 1;
        // This name is never written by the tests, so the file does not exist. It fails with the
        // same category and code as a file that is no torrent.
        QTest::newRow("missing") << "gone.bin" << "AbstractDownloadsCreateHelperError" << 1;
        QTest::newRow("over 10 MiB") << "big.torrent" << "GenericError" << 3;
    }
    void refusedRequestsSendNothing()
    {
        QFETCH(QString, file);
        QFETCH(QString, category);
        QFETCH(int, code);
        QFile big(m_dir.filePath("big.torrent"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        // One byte above the limit, so the smallest size that must be refused. The name ends in
        // .torrent, which leaves the size as the reason. The file is made for each row, also for
        // those that do not use it.
        QVERIFY(big.resize(ShortBlobUrlsManager::MaxEntryBytes + 1));
        big.close();
        RemoteUiNewDownloadsRequestsPreprocessor pre(false, m_blobs);
        QSignalSpy finished(&pre, &RemoteUiNewDownloadsRequestsPreprocessor::finished);
        // A valid torrent first: it is not uploaded either.
        pre.start(request(3, {QUrl::fromLocalFile(m_torrent), QUrl::fromLocalFile(m_dir.filePath(file))}));
        // The refusal comes from within start(), with no answer from the upload manager.
        QCOMPARE(finished.size(), 1);
        const auto error = finished.at(0).at(1).value<AbstractError>();
        QCOMPARE(QString::fromStdString(error.category), category);
        QCOMPARE(error.code, code);
        // The good torrent stands first in the request, so an empty list means that the files are
        // checked together before the first upload begins.
        QVERIFY(m_blobs->uploads.isEmpty());
    }

    void abortAndRefusedUploads()
    {
        RemoteUiNewDownloadsRequestsPreprocessor pre(false, m_blobs);
        QSignalSpy finished(&pre, &RemoteUiNewDownloadsRequestsPreprocessor::finished);
        // Nothing was started under this id yet, so the abort is ignored and no finished signal is
        // sent.
        pre.abort(4);
        QVERIFY(finished.isEmpty());
        pre.start(request(4, {QUrl::fromLocalFile(m_torrent)}));
        pre.abort(4);
        QCOMPARE(finished.size(), 1);
        const auto aborted = finished.at(0).at(1).value<AbstractError>();
        // This is the error's code. The request's id happens to be 4 as well, but it travels in
        // argument 0 of the signal.
        QCOMPARE(aborted.code, 4);
        QCOMPARE(QString::fromStdString(aborted.category), "GenericError");
        m_blobs->answer(m_blobs->uploads.at(0).id, "blob:late/1/1");
        // An upload cannot be recalled, so its answer may come after the abort. It must not finish
        // the request a second time.
        QCOMPARE(finished.size(), 1);
        // The engine's empty answer is a refused upload: the request fails.
        pre.start(request(5, {QUrl::fromLocalFile(m_torrent)}));
        // The list still holds the upload of request 4 at index 0, so the one for request 5 is
        // taken from its end.
        m_blobs->answer(m_blobs->uploads.last().id, QString());
        QCOMPARE(finished.size(), 2);
        QVERIFY(finished.at(1).at(1).value<AbstractError>().isError());
    }

    // The preprocessor sits in front of the remote build-and-add: create() starts it, and messages
    // for that request wait until it has finished.
    void buildAndAddWaitsForThePreprocessor()
    {
        auto pre = QSharedPointer<RemoteUiNewDownloadsRequestsPreprocessor>::create(false, m_blobs);
        auto client = QSharedPointer<LxIpcUiDownloadBuildAndAddClient>::create(pre, QThread::currentThread());
        auto engineEnd = QSharedPointer<RecordingPart>::create("uiDownloadBuildAndAdd");
        PartPair pair(client, engineEnd);
        pair.setConnected(true);
        auto& bna = *client->buildAndAdd();
        const auto r = request(11, {QUrl::fromLocalFile(m_torrent)});
        bna.create(r.data());
        // Called while the request is still waiting for its upload. It has to be kept and sent
        // after create, because the engine would not know the request otherwise.
        bna.add(11, true);
        PartPair::settle();
        QVERIFY(engineEnd->received.isEmpty());
        m_blobs->answer(m_blobs->uploads.at(0).id, "blob:a.TORRENT/1/1");
        PartPair::settle();
        QCOMPARE(PartPair::reasons(engineEnd->received), (QStringList{"create", "add"}));
        // The flag given to add() before the request was ready has survived the wait.
        QCOMPARE(engineEnd->received.at(1).value("dontAllowAutoStart").toBool(), true);
        // Reads the request back from the form in which it was sent, so the check covers the URL
        // that goes to the engine and not just the local record.
        const auto sent = newDownloadsRequestFromVariantHash(engineEnd->received.at(0).value("request").toHash());
        QCOMPARE(sent.downloads.size(), 1);
        QCOMPARE(sent.downloads.at(0)->source.url, QUrl("blob:a.TORRENT/1/1"));
        QCOMPARE(sourceOf(*r, 0), QUrl("blob:a.TORRENT/1/1")); // the records are shared with the caller

        // Aborted while it waits: at once, and nothing goes out.
        engineEnd->received.clear();
        QSignalSpy aborted(&bna, &AbstractUiDownloadBuildAndAdd::aborted);
        const auto waiting = request(12, {QUrl::fromLocalFile(m_torrent)});
        bna.create(waiting.data());
        bna.abort(12, AbstractDownloadsUi::AbortedByUser);
        // No settle() is needed: the engine never heard of request 12, so the remote reports the
        // abort itself, with the reason it was given.
        QCOMPARE(aborted.size(), 1);
        QCOMPARE(aborted.at(0).at(1).toInt(), int(AbstractDownloadsUi::AbortedByUser));
        m_blobs->answer(m_blobs->uploads.last().id, "blob:late/1/2");
        PartPair::settle();
        // The late answer must not revive the request. A create sent now would start a build that
        // the user interface no longer knows.
        QVERIFY(engineEnd->received.isEmpty());
    }

private:
    // Shared by all tests of the class and deleted with its files when the test object goes.
    QTemporaryDir m_dir;
    QSharedPointer<AnsweredBlobs> m_blobs;
    QString m_torrent;
    QString m_unsuffixed;
    QString m_text;
};

QTEST_MAIN(TstRemoteUiNewDownloadsRequestsPreprocessor)
#include "tst_remoteuinewdownloadsrequestspreprocessor.moc"
