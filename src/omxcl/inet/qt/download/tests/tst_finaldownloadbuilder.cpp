/*
 * Runs final download builds against a loopback HTTP server and fake modules, and checks that each
 * build ends with the right signal, object and error. BuilderRig wires the builder to its module
 * tools, credentials and SSL managers, tuners and signal spies. A test sets up the routes, fakes
 * and tuner hooks first, then calls build(), lets settle() turn the event loop, and reads the
 * spies and the download's record. The spies count from the rig's creation, so a test that builds
 * twice on one rig has to expect running totals.
 */
#include "buildingfakes.h"
#include "inet/qt/download/abstractdownloadsourcerefusal.h"
#include "inet/qt/download/abstractdownloadssimplefactory.h"
#include "inet/qt/download/abstractdownloadsmodulestools.h"
#include "inet/qt/download/abstractfinaldownloadbuilder.h"
#include "inet/qt/download/manager/abstractdownloadsignoresslcertserrorsmanager.h"
#include "testlogcapture.h"
#include "wwwtestserver.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <thread>

namespace {

using DownloadPtr = QSharedPointer<AbstractDownload>;
using AccPtr = QSharedPointer<CreatingDownloadAccompanyingInfo>;

constexpr quint64 kFinal = 0x1;
constexpr quint64 kAutoStart = 0x4;
// candidates() sets this bit on the source download only and expects it in the finished record,
// whichever module that record comes from.
constexpr quint64 kKeepStopped = 0x20;
constexpr quint64 kUnwantedAccepted = 0x10000000;

// What the engine hands its modules for the downloads they make of their own (a playlist's
// variant): a download of the keeper's module, numbered by the rig.
class BuilderRigFactory : public AbstractDownloadsSimpleFactory
{
public:
    // The tools are shared with the rig, so downloads made here come from the same keeper as the
    // ones the tests build.
    explicit BuilderRigFactory(QSharedPointer<AbstractDownloadsModulesTools> tools) : m_tools(std::move(tools)) {}
    // Takes the module from moduleUid, or from the record when moduleUid is empty. The result is
    // either a download that accepted the record or null, never one with the record missing.
    std::unique_ptr<AbstractDownload> createDownload(bool, const AbstractDownloadPersistentInfo& info,
                                                     AbstractError* error, const QString& moduleUid, qint64 id,
                                                     QObject* parent) override
    {
        // A negative id asks for a fresh one: the first such call gives -1, the next -2. The rig
        // counts its own downloads upwards from 101, so the two ranges can't meet. An id of 0 or
        // more is used as it is.
        auto d = m_tools->createDownload(id < 0 ? --m_lastId : id, moduleUid.isEmpty() ? info.moduleUid : moduleUid,
                                         parent);
        // The null test must come first, since setInfo() is called on the same pointer. A download
        // that refuses its record is destroyed when the function returns.
        if (!d || !d->setInfo(info)) {
            // Callers may pass no error object, so it is written only when there is one.
            if (error)
                *error = genericError(6, "rig factory");
            return nullptr;
        }
        return d;
    }
    // Exact, case-sensitive match. Other modules, the HLS ones included, are reported as
    // unavailable even when the rig has loaded them, though createDownload() itself doesn't ask
    // this.
    bool isModuleAvailable(const QString& uid) override { return uid == QLatin1String("downloadsweb"); }

private:
    QSharedPointer<AbstractDownloadsModulesTools> m_tools;
    // Last number given out for a negative id; it is decremented before use, so 0 itself is never
    // handed out.
    qint64 m_lastId = 0;
};

// A builder over the real web module and the test's fakes, with the signals spied.
struct BuilderRig
{
    // Members are initialised in the order they are declared, not in the order written here: the
    // keeper comes before the tools, the tools before the factory and the builder, and the builder
    // before the spies that connect to it. Without the translator flag the builder gets a null
    // translator.
    explicit BuilderRig(const QList<BuildingFakeModule*>& fakes = {}, bool translator = false,
                        const QStringList& libraries = {"downloadsweb"})
        : keeper(buildingKeeper(libraries, fakes)),
          tools(QSharedPointer<AbstractDownloadsModulesTools>::create(keeper)),
          auth(QSharedPointer<BuildingFakeAuthManager>::create()),
          ssl(QSharedPointer<AbstractDownloadsIgnoreSslCertsErrorsManager>::create()),
          builder(tools, auth, ssl,
                  translator ? QSharedPointer<AbstractCustomProtocolUrlTranslator>(new BuildingTestTranslator)
                             : QSharedPointer<AbstractCustomProtocolUrlTranslator>()),
          finished(&builder, &AbstractFinalDownloadBuilder::finished),
          failed(&builder, &AbstractFinalDownloadBuilder::failed),
          aborted(&builder, &AbstractFinalDownloadBuilder::aborted)
    {
        builder.setPreBuildTuner(preTuner);
        builder.setPostBuildTuner(postTuner);
        builder.setOptionsTuner(optionsTuner);
        // Every module of the keeper gets the factory, fakes included, so a module that makes
        // downloads of its own during a build finds one.
        for (const QString& uid : keeper->modulesUids())
            keeper->module(uid)->setDownloadsFactory(factory);
    }

    // Makes a download of the real web module with a fresh id and UUID. Extra flags go into the
    // record before the build sees it, as when candidates() passes kKeepStopped.
    DownloadPtr web(const QByteArray& url, quint64 flags = 0)
    {
        // release() moves ownership into the shared pointer. With deleteLater as the deleter, an
        // object whose last reference goes away inside one of its own signals lives until the
        // event loop deletes it.
        DownloadPtr d(tools->createDownload(++lastId, "downloadsweb", nullptr).release(), &QObject::deleteLater);
        AbstractDownloadPersistentInfo info;
        info.source.url = QUrl(QString::fromLatin1(url));
        info.uuid = QUuid::createUuid();
        info.flags = flags;
        d->setInfo(info);
        return d;
    }
    // The uid goes into the record only; the object stays a BuildingFakeDownload. This lets
    // twoFilePageFinishes() pass a fake off as a "downloadsweb" download and choose the files its
    // query reports.
    QSharedPointer<BuildingFakeDownload> fake(const QString& uid = "fake")
    {
        auto d = QSharedPointer<BuildingFakeDownload>(new BuildingFakeDownload(++lastId), &QObject::deleteLater);
        d->record.moduleUid = uid;
        d->record.uuid = QUuid::createUuid();
        return d;
    }
    // Sums the three spies, so a build that both failed and finished counts as 2 and makes
    // settle() return false.
    int outcomes() const { return int(finished.size() + failed.size() + aborted.size()); }
    // Needs at least one finished signal, because last() on an empty spy is invalid. Check the
    // spy's size first.
    DownloadPtr finishedDownload() const { return finished.last().at(0).value<DownloadPtr>(); }
    // The error is the third argument of failed; the download is the first. As with
    // finishedDownload(), the spy must not be empty.
    AbstractError failedError() const { return failed.last().at(2).value<AbstractError>(); }
    // Waits for the one outcome and a moment more, so that a second one shows.
    bool settle(int timeoutMs = 15000)
    {
        // qWait() turns the event loop, which the server, the network replies and queued calls
        // need to make progress. The result is false both on a timeout (0 outcomes) and when a
        // second outcome arrives (2). After a second build on the same rig the total is no longer
        // 1, so such tests wait on a spy's size instead.
        QElapsedTimer t;
        t.start();
        while (outcomes() == 0 && t.elapsed() < timeoutMs)
            QTest::qWait(10);
        // This wait also runs when the outcome is already there, so settle() can be called after
        // an immediate abort to catch a late extra signal.
        QTest::qWait(100);
        return outcomes() == 1;
    }

    // Incremented before use, so the first download of a rig is number 101.
    qint64 lastId = 100;
    // The order of these members is part of the design: each may use those above it while it is
    // constructed, and they are destroyed in reverse, so the spies go before the builder and the
    // builder before its managers.
    QSharedPointer<AbstractDownloadsModulesKeeper> keeper;
    QSharedPointer<AbstractDownloadsModulesTools> tools;
    QSharedPointer<BuilderRigFactory> factory = QSharedPointer<BuilderRigFactory>::create(tools);
    QSharedPointer<BuildingFakeAuthManager> auth;
    QSharedPointer<AbstractDownloadsIgnoreSslCertsErrorsManager> ssl;
    QSharedPointer<BuildingRecordingInfoTuner> preTuner = QSharedPointer<BuildingRecordingInfoTuner>::create();
    QSharedPointer<BuildingRecordingInfoTuner> postTuner = QSharedPointer<BuildingRecordingInfoTuner>::create();
    QSharedPointer<BuildingRecordingDownloadTuner> optionsTuner =
        QSharedPointer<BuildingRecordingDownloadTuner>::create();
    AbstractFinalDownloadBuilder builder;
    QSignalSpy finished;
    QSignalSpy failed;
    QSignalSpy aborted;
};

// Builds a 200-style answer whose Content-Length matches the body. The body is only the letter x,
// so a test that sees it treated as an HTML page knows that the verdict came from the header and
// the size, not from the text.
WwwTestServer::Response page(const QByteArray& contentType, qint64 size)
{
    WwwTestServer::Response r;
    r.headers = {{"Content-Type", contentType}, {"Content-Length", QByteArray::number(size)}};
    r.body = QByteArray(size, 'x');
    return r;
}

// Claims or may try any web download.
bool isWebDownload(const AbstractDownload* d)
{
    // Fakes put their own uid into the downloads they make, so this no longer holds for a download
    // that a fake has taken over.
    return d->info().moduleUid == QLatin1String("downloadsweb");
}

} // namespace

// Each test creates its own server and rig, so no state passes from one to the next and they can
// run singly. Slots ending in _data only fill the rows for the test of the same name.
class TestFinalDownloadBuilder : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The spies keep signal arguments as QVariant, and the shared pointer types must be known
        // to the meta-type system for value() to give them back.
        qRegisterMetaType<DownloadPtr>();
        qRegisterMetaType<AccPtr>();
        // A failure here makes QtTest skip the whole class, so a missing web module shows up once
        // instead of as a timeout in each test.
        QVERIFY(buildingModuleProvider("downloadsweb"));
    }

    // A loopback resource through the real web module: its own object, final,
    // with the answer's name, size and type; tuners run in their places.
    void webDownloadFinishesWithItsOwnObject()
    {
        WwwTestServer server;
        server.route("/pub/file.bin", [](const WwwTestServer::Request&) {
            return page("application/octet-stream", 4096);
        });
        BuilderRig rig;
        // The flag added before the query must still be in the record at the end, which shows that
        // the answer's data is merged into the tuned record and doesn't replace it.
        rig.preTuner->change = [](AbstractDownloadPersistentInfo& info) {
            info.flags |= kAutoStart;
            return true;
        };
        const DownloadPtr d = rig.web(server.url("/pub/file.bin"));
        const AccPtr acc = AccPtr::create();
        rig.builder.build(d, acc);
        // build() returns before the outcome is known, so the state during the build can be
        // checked here without turning the event loop.
        QVERIFY(rig.builder.isBuilding(d->id()));
        QVERIFY(rig.auth->isDownloadRegistered(d.data()));
        // A second build() for an id already being built is ignored: settle() still sees one
        // outcome, and it carries the accompanying info of the first call.
        rig.builder.build(d, AccPtr::create());
        QVERIFY(rig.settle());
        QCOMPARE(rig.finished.size(), 1);
        QCOMPARE(rig.finishedDownload(), d);
        QCOMPARE(rig.finished.last().at(1).value<AccPtr>(), acc);
        const AbstractDownloadPersistentInfo& info = d->info();
        QCOMPARE(info.flags & (kFinal | kAutoStart), kFinal | kAutoStart);
        QCOMPARE(info.files.size(), 1);
        QCOMPARE(info.files[0].path, QString("file.bin"));
        QCOMPARE(info.files[0].size, 4096);
        QCOMPARE(info.files[0].details->contentType, QString("application/octet-stream"));
        QCOMPARE(rig.preTuner->seen.size(), 1);
        QCOMPARE(rig.postTuner->seen.size(), 1);
        // One build passes the same object to the options tuner twice, so a tuner has to bear
        // being applied again.
        QVERIFY(rig.optionsTuner->seen == (QList<AbstractDownload*>{d.data(), d.data()}));
        QVERIFY(!rig.builder.isBuilding(d->id()));
        // Registration with both managers lasts as long as the build. It was there right after
        // build() and must be gone once the outcome is out.
        QVERIFY(!rig.auth->isDownloadRegistered(d.data()));
        QVERIFY(!rig.ssl->isDownloadRegistered(d.data()));
    }

    void takeoverGivesAnotherObjectWithTheSameIdentity()
    {
        WwwTestServer server;
        server.route("/t.torrent", [](const WwwTestServer::Request&) { return page("application/x-bittorrent", 300); });
        auto* claimer = new BuildingFakeModule("claimer");
        claimer->takesOver = isWebDownload;
        BuilderRig rig({claimer});
        const DownloadPtr d = rig.web(server.url("/t.torrent"));
        // Set on the object through its own setter, after the record was filled in. The object
        // that takes over has to receive it as well as the id and the UUID.
        d->setInteractive(true);
        const QUuid uuid = d->info().uuid;
        rig.builder.build(d, AccPtr::create());
        QVERIFY(rig.settle());
        QCOMPARE(rig.finished.size(), 1);
        const DownloadPtr final = rig.finishedDownload();
        // The pointer changes but the identity doesn't: whoever keeps downloads by id must replace
        // the object it holds with the one from the signal.
        QVERIFY(final != d);
        QCOMPARE(final->id(), d->id());
        QCOMPARE(final->info().uuid, uuid);
        QCOMPARE(final->info().moduleUid, QString("claimer"));
        QVERIFY(final->info().flags & kFinal);
        QVERIFY(final->interactive());
        QCOMPARE(claimer->created, 1);
    }

    void candidates_data()
    {
        // One entry per candidate: 0 lets its query succeed, a positive number is the error code
        // its query ends with, and a negative one makes the module create no download at all.
        QTest::addColumn<QList<int>>("candidateErrors");
        QTest::addColumn<QString>("finalModule");
        QTest::newRow("first fails, next succeeds") << QList<int>{404, 0} << "second";
        QTest::newRow("all fail: the source finishes") << QList<int>{404, 500} << "downloadsweb";
        QTest::newRow("one creates nothing") << QList<int>{-1, 0} << "second";
    }
    // Candidates tried in keeper order; keep-stopped comes from the chain root.
    void candidates()
    {
        QFETCH(QList<int>, candidateErrors);
        QFETCH(QString, finalModule);
        WwwTestServer server;
        server.route("/blob", [](const WwwTestServer::Request&) { return page("application/octet-stream", 100); });
        QList<BuildingFakeModule*> fakes;
        const QStringList names{"first", "second"};
        for (int i = 0; i < 2; ++i) {
            auto* m = new BuildingFakeModule(names[i]);
            // Gives -1 to "first" and -2 to "second", and the higher priority is tried first.
            m->priority = -1 - i;
            m->mayTry = isWebDownload;
            m->createsNothing = candidateErrors[i] < 0;
            // Copied into a local because the lambda runs later, during the build, when the loop
            // variable is gone.
            const int code = candidateErrors[i];
            m->configure = [code](BuildingFakeDownload& d) {
                if (code > 0)
                    d.queryError = AbstractError(code, "HttpError", "fake,2");
                // The mask leaves out kKeepStopped, so that the bit expected in the final record
                // can't be the candidate's own.
                d.setupFlagsMask = ~kKeepStopped;
            };
            fakes << m;
        }
        BuilderRig rig(fakes);
        rig.preTuner->change = [](AbstractDownloadPersistentInfo& info) {
            info.flags |= kAutoStart;
            return true;
        };
        const DownloadPtr d = rig.web(server.url("/blob"), kKeepStopped);
        rig.builder.build(d, AccPtr::create());
        QVERIFY(rig.settle());
        QCOMPARE(rig.finished.size(), 1);
        const DownloadPtr final = rig.finishedDownload();
        QCOMPARE(final->info().moduleUid, finalModule);
        QCOMPARE(final->id(), d->id());
        // The source's keep-stopped bit wins over the tuner's auto-start. Of the three bits in the
        // mask, 0x1, 0x4 and 0x20, the result must be 0x21 and not 0x25, also when a candidate's
        // object is the final one.
        QCOMPARE(final->info().flags & (kFinal | kAutoStart | kKeepStopped), kFinal | kKeepStopped);
        // Counts the requests to a module, not the objects it gave: the candidate that creates
        // nothing still has 1 here. Neither module may be asked twice.
        QCOMPARE(fakes[0]->created, 1);
        QCOMPARE(fakes[1]->created, 1);
    }

    // The real HLS modules tried on a web download of a ".m3u8": once they take the body for a playlist,
    // their failure is the build's (a refused variant, one that answers 404, one that names a local
    // file); a text that is no playlist stays the web download.
    void playlistCandidates_data()
    {
        // An empty finalModule means that the build must fail, and only then are the error columns
        // read. An empty errorSource leaves the source of the error unchecked.
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("finalModule");
        QTest::addColumn<QString>("errorCategory");
        QTest::addColumn<int>("errorCode");
        QTest::addColumn<QString>("errorSource");
        const QByteArray hls = "application/vnd.apple.mpegurl";
        // The playlist names a key next to itself. The refusal has to come from the text alone,
        // before the key or a segment is fetched.
        const QByteArray encrypted = "#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-TARGETDURATION:1\n"
                                     "#EXT-X-KEY:METHOD=AES-128,URI=\"key.bin\"\n#EXTINF:1,\nseg0.ts\n#EXT-X-ENDLIST\n";
        QTest::newRow("encrypted media playlist") << hls << encrypted << "" << "GenericError" << 7
                                                  << "extendedm3u,266";
        // The variant resolves to a path under /live/ that has no route here, so the 404 belongs
        // to the variant and not to the playlist, which is served normally.
        QTest::newRow("master whose variant answers 404")
            << hls << QByteArray("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=800000,RESOLUTION=320x180\ngone/index.m3u8\n")
            << "" << "HttpError" << 404 << "";
        // A playlist from the network must not lead the program to read a file of the local disk,
        // so the build ends with an error instead of opening the path.
        QTest::newRow("master naming a local file")
            << hls << QByteArray("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=800000\nfile:///etc/hostname\n") << ""
            << "GenericError" << 2 << "";
        QTest::newRow("html page") << QByteArray("text/html") << QByteArray("<html><body>gone</body></html>")
                                   << "downloadsweb" << "" << 0 << "";
        // Three bytes stand before the #EXTM3U tag, so the text doesn't begin with it and isn't
        // taken for a playlist, in spite of its content type. The hex escape ends at the # sign; a
        // hex digit in that place would be read as part of it.
        QTest::newRow("byte-order mark") << hls << QByteArray("\xEF\xBB\xBF#EXTM3U\n#EXTINF:1,\nseg0.ts\n")
                                         << "downloadsweb" << "" << 0 << "";
    }
    void playlistCandidates()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, finalModule);
        QFETCH(QString, errorCategory);
        QFETCH(int, errorCode);
        QFETCH(QString, errorSource);
        WwwTestServer server;
        QList<QByteArray> asked;
        server.route("/live/media.m3u8", [&](const WwwTestServer::Request& request) {
            asked << request.path;
            WwwTestServer::Response r;
            r.headers = {{"Content-Type", contentType}, {"Content-Length", QByteArray::number(body.size())}};
            r.body = body;
            return r;
        });
        // The key has a working route so that a request for it would be recorded in asked and fail
        // the check below.
        server.route("/live/key.bin", [&](const WwwTestServer::Request& request) {
            asked << request.path;
            return page("application/octet-stream", 16);
        });
        BuilderRig rig({}, false, {"downloadsweb", "downloadshls"});
        QTemporaryDir folder;
        const DownloadPtr d = rig.web(server.url("/live/media.m3u8"));
        // The record is copied, changed and set again before the build starts. The temporary
        // folder as destination lets the test see any file the HLS modules leave behind.
        AbstractDownloadPersistentInfo info = d->info();
        info.destination = {DdtFolder, folder.path(), {}};
        d->setInfo(info);
        rig.builder.build(d, AccPtr::create());
        QVERIFY(rig.settle());
        // Holds for all rows: the key is never fetched, whether the playlist was refused or not.
        for (const QByteArray& path : asked)
            QVERIFY2(!path.endsWith("key.bin"), path.constData());
        if (finalModule.isEmpty()) {
            QCOMPARE(rig.finished.size(), 0);
            QCOMPARE(rig.failed.size(), 1);
            const AbstractError error = rig.failedError();
            QVERIFY2(QString::fromStdString(error.category) == errorCategory, qPrintable(errorToText(error)));
            QCOMPARE(error.code, errorCode);
            if (!errorSource.isEmpty())
                QCOMPARE(QString::fromStdString(error.source), errorSource);
            const DownloadPtr failed = rig.failed.last().at(0).value<DownloadPtr>();
            // The failure is reported with the candidate's object, which has the id of the source
            // but the module of the playlist.
            QCOMPARE(failed->id(), d->id());
            QVERIFY(failed->info().moduleUid.startsWith("downloadshls"));
            // Nothing of the playlist was written as the user's file.
            QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).join(","), QString());
        } else {
            QCOMPARE(rig.finished.size(), 1);
            QCOMPARE(rig.finishedDownload()->info().moduleUid, finalModule);
        }
    }

    // A candidate that took the source for its own kind ends the build with its failure; the next
    // candidate is never made, and the source is not what the build ends with.
    void recognisedCandidateFailureEndsTheBuild()
    {
        WwwTestServer server;
        server.route("/blob", [](const WwwTestServer::Request&) { return page("application/octet-stream", 100); });
        auto* first = new BuildingFakeModule("first");
        auto* second = new BuildingFakeModule("second");
        first->priority = -1;
        second->priority = -2;
        first->mayTry = second->mayTry = isWebDownload;
        // The error is of the same kind as in candidates(), where the builder moves on to the next
        // module. Marking the source as recognised is what makes this failure final.
        first->configure = [](BuildingFakeDownload& d) {
            d.queryError = AbstractError(404, "HttpError", "fake,3");
            setSourceRecognised(&d, true);
        };
        BuilderRig rig({first, second});
        const DownloadPtr d = rig.web(server.url("/blob"));
        rig.builder.build(d, AccPtr::create());
        QVERIFY(rig.settle());
        QCOMPARE(rig.finished.size(), 0);
        QCOMPARE(rig.failed.size(), 1);
        QCOMPARE(rig.failedError().code, 404);
        QCOMPARE(rig.failed.last().at(0).value<DownloadPtr>()->info().moduleUid, QString("first"));
        // Checks that the second module wasn't even asked for a download, not merely that its
        // result was dropped.
        QCOMPARE(second->created, 0);
    }

    void abortWhileQueryingEndsAfterTheStop()
    {
        BuilderRig rig;
        const auto d = rig.fake();
        // Keeps the query open, so the download is still running when abort() is called.
        d->holdQuery = true;
        TestLogCapture log;
        rig.builder.build(d, AccPtr::create());
        QVERIFY(d->isRunning());
        // The first abort sends one stop and fixes the reason. The second, with another reason,
        // changes nothing: there is still a single AdcStop and the signal says AbortedByUser.
        rig.builder.abort(d->id(), AbortedByUser);
        rig.builder.abort(d->id(), AbortedByAlreadyExists);
        // No signal yet, because a running download has to report its stop first. Compare
        // abortWhileWaitingForAnAnswerIsImmediate(), where nothing is running.
        QCOMPARE(rig.aborted.size(), 0);
        QCOMPARE(d->commands, (QList<int>{AdcQueryInfo, AdcStop}));
        QVERIFY(rig.settle());
        QTRY_VERIFY(log.text().contains(QString("[AbstractFinalDownloadBuilder #%1]: aborting...").arg(d->id())));
        QCOMPARE(rig.aborted.size(), 1);
        QCOMPARE(rig.aborted.last().at(0).toLongLong(), d->id());
        QCOMPARE(rig.aborted.last().at(1).value<AbstractDownloadAbortReason>(), AbortedByUser);
        QVERIFY(!rig.builder.isBuilding(d->id()));
    }

    // The credentials question through the real web module: a 401 holds the
    // build; the retry answer queries again, a refusal fails with the download's error.
    void credentialsAnswer_data()
    {
        QTest::addColumn<bool>("retry");
        QTest::newRow("retry") << true;
        QTest::newRow("refusal") << false;
    }
    void credentialsAnswer()
    {
        QFETCH(bool, retry);
        WwwTestServer server;
        int asked = 0;
        server.route("/private", [&](const WwwTestServer::Request&) {
            // Only the first request gets the 401, so a retry succeeds on request 2, and a count
            // of 1 proves that a refusal sent nothing more.
            if (++asked == 1) {
                WwwTestServer::Response r;
                r.status = 401;
                r.headers = {{"WWW-Authenticate", "Basic realm=\"r\""}, {"Content-Length", "0"}};
                return r;
            }
            return page("application/zip", 10);
        });
        BuilderRig rig;
        // Stands in for the manager's decision that a question is open. Limited to 401, so the
        // successful answer after the retry isn't held up too.
        rig.auth->pending = [](AbstractDownload* d) { return d->lastError().code == 401; };
        const DownloadPtr d = rig.web(server.url("/private"));
        rig.builder.build(d, AccPtr::create());
        QTRY_VERIFY_WITH_TIMEOUT(rig.auth->isWaitingForAuth(d.data()), 15000);
        // The pause gives a premature failure time to show before the count is checked; the 401
        // alone must not end the build.
        QTest::qWait(100);
        QCOMPARE(rig.outcomes(), 0);
        QVERIFY(rig.builder.isBuilding(d->id()));
        rig.auth->answer(d.data(), retry);
        QVERIFY(rig.settle());
        if (retry) {
            QCOMPARE(rig.finished.size(), 1);
            QCOMPARE(asked, 2);
            QCOMPARE(d->info().files.value(0).details->contentType, QString("application/zip"));
        } else {
            QCOMPARE(rig.failed.size(), 1);
            QCOMPARE(rig.failedError().category, std::string("HttpError"));
            QCOMPARE(rig.failedError().code, 401);
            QCOMPARE(asked, 1);
        }
    }

    void abortWhileWaitingForAnAnswerIsImmediate()
    {
        BuilderRig rig;
        rig.auth->pending = [](AbstractDownload*) { return true; };
        const auto d = rig.fake();
        d->queryError = AbstractError(401, "HttpError", "fake,3");
        rig.builder.build(d, AccPtr::create());
        QTRY_VERIFY(rig.auth->isWaitingForAuth(d.data()));
        rig.builder.abort(d->id(), AbortedByAlreadyExists);
        // Checked without turning the event loop: the query is over and only the answer is
        // awaited, so the signal has to be sent from within abort().
        QCOMPARE(rig.aborted.size(), 1);
        QCOMPARE(rig.aborted.last().at(1).value<AbstractDownloadAbortReason>(), AbortedByAlreadyExists);
        // A late answer finds no build.
        rig.auth->answer(d.data(), true);
        QVERIFY(rig.settle());
        // A single query, so the late retry answer didn't start the download again.
        QCOMPARE(d->commands, QList<int>{AdcQueryInfo});
    }

    // A page of HTML where a file was expected, through the real web module.
    void unwantedPage_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("detect");
        QTest::addColumn<bool>("fails");
        // One byte below the limit of 3 * 1024 * 1024 = 3145728. The next row sits exactly on it
        // and passes, so the limit itself is no longer a small page.
        QTest::newRow("small html page") << QByteArray("text/html; charset=utf-8") << qint64(3145727) << true << true;
        QTest::newRow("3 MiB") << QByteArray("text/html; charset=utf-8") << qint64(3145728) << true << false;
        // The type is compared with regard to case, so this small page isn't recognised and the
        // build finishes.
        QTest::newRow("capitals") << QByteArray("TEXT/HTML") << qint64(10) << true << false;
        QTest::newRow("detection off") << QByteArray("text/html") << qint64(10) << false << false;
        // Parameters after the semicolon and blanks around the type don't count, so what is
        // compared is plain text/html.
        QTest::newRow("blanks before the type") << QByteArray("  text/html ;q") << qint64(10) << true << true;
    }
    void unwantedPage()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(qint64, size);
        QFETCH(bool, detect);
        QFETCH(bool, fails);
        WwwTestServer server;
        server.route("/f", [&](const WwwTestServer::Request&) { return page(contentType, size); });
        BuilderRig rig;
        rig.builder.setDetectUnwantedBehavior(detect);
        const DownloadPtr d = rig.web(server.url("/f"));
        const AccPtr acc = AccPtr::create();
        rig.builder.build(d, acc);
        QVERIFY(rig.settle());
        QCOMPARE(rig.failed.size(), fails ? 1 : 0);
        if (!fails)
            return;
        QCOMPARE(rig.failedError().category, std::string("AbstractDownloadError"));
        QCOMPARE(rig.failedError().code, 5);
        // The record must not be marked final by a failed build, or it would look finished before
        // the user has decided.
        QVERIFY(!(d->info().flags & kFinal));

        // The user goes on anyway, from another thread.
        std::thread([&] { rig.builder.ignoreUnwantedBehErrorAndContinueToBuild(d, acc); }).join();
        QTRY_COMPARE(rig.finished.size(), 1);
        QCOMPARE(rig.finishedDownload(), d);
        QCOMPARE(d->info().flags & (kFinal | kUnwantedAccepted), kFinal | kUnwantedAccepted);
        // A later build skips the check.
        rig.builder.build(d, AccPtr::create());
        // The total is 2 because the spy still holds the continued build. The failures stay at 1:
        // the accepted flag in the record outlasts the build in which it was set.
        QTRY_COMPARE_WITH_TIMEOUT(rig.finished.size(), 2, 15000);
        QCOMPARE(rig.failed.size(), 1);
    }

    void twoFilePageFinishes()
    {
        BuilderRig rig;
        rig.builder.setDetectUnwantedBehavior(true);
        // The check looks at the module's uid, so the fake must bear the web module's for its
        // files to be considered.
        const auto d = rig.fake("downloadsweb");
        AbstractDownloadFileInfo page;
        page.size = 100;
        page.details.edit().contentType = "text/html";
        d->queryFiles = {page, page};
        rig.builder.build(d, AccPtr::create());
        QVERIFY(rig.settle());
        QCOMPARE(rig.finished.size(), 1);
        d->queryFiles = {page};
        // Clears what the first build left in the flags, kFinal among them, so the second build
        // starts from a record like a new one and differs only in its file count.
        d->record.flags = 0;
        rig.builder.build(d, AccPtr::create());
        // settle() can't be used here, since the first build's outcome is already counted.
        QTRY_COMPARE(rig.failed.size(), 1);
        QCOMPARE(rig.failedError().code, 5);
    }

    void unwantedPageCheckTable_data()
    {
        // Calls the static check directly on made-up records, without a build or a server, for
        // cases that are awkward to get from real answers.
        QTest::addColumn<QString>("moduleUid");
        QTest::addColumn<QList<qint64>>("sizes");
        QTest::addColumn<bool>("error");
        QTest::newRow("one small page") << "downloadsweb" << QList<qint64>{100} << true;
        // An unknown size of -1 is treated as small: a page without a reported length is still
        // refused.
        QTest::newRow("size not reported") << "downloadsweb" << QList<qint64>{-1} << true;
        QTest::newRow("two files") << "downloadsweb" << QList<qint64>{100, 100} << false;
        QTest::newRow("no files") << "downloadsweb" << QList<qint64>{} << false;
        // Differs from the web module's uid only in its capital letter, which is enough to exempt
        // the record from the check.
        QTest::newRow("another module") << "Downloadsweb" << QList<qint64>{100} << false;
    }
    void unwantedPageCheckTable()
    {
        QFETCH(QString, moduleUid);
        QFETCH(QList<qint64>, sizes);
        QFETCH(bool, error);
        AbstractDownloadPersistentInfo info;
        info.moduleUid = moduleUid;
        for (qint64 size : sizes) {
            AbstractDownloadFileInfo file;
            file.size = size;
            file.details.edit().contentType = "text/html";
            info.files << file;
        }
        QCOMPARE(AbstractFinalDownloadBuilder::unwantedPageError(info).isError(), error);
    }

    // The server sends the web download to a link of the program's own scheme.
    void customProtocolLink()
    {
        WwwTestServer server;
        const QByteArray target = server.url("/f");
        server.route("/go", [&](const WwwTestServer::Request&) {
            WwwTestServer::Response r;
            r.status = 302;
            // The wanted address is put behind the scheme's prefix, and the final download must
            // have exactly that address as its source, with the prefix gone.
            r.headers = {{"Location", "vlt://url/" + target}, {"Content-Length", "0"}};
            return r;
        });
        server.route("/f", [](const WwwTestServer::Request&) { return page("application/pdf", 77); });
        BuilderRig rig({}, true);
        const DownloadPtr d = rig.web(server.url("/go"));
        rig.builder.build(d, AccPtr::create());
        QVERIFY(rig.settle());
        QCOMPARE(rig.finished.size(), 1);
        // The source object keeps the error it ended with, although the build as a whole finishes
        // with another object. An error on the source is thus no proof of a failed build.
        QCOMPARE(d->lastError().category, std::string("QtNetworkError"));
        QCOMPARE(d->lastError().code, 301);
        const DownloadPtr final = rig.finishedDownload();
        QVERIFY(final != d);
        QCOMPARE(final->id(), d->id());
        QCOMPARE(final->info().source.url, QUrl(QString::fromLatin1(target)));
        QCOMPARE(final->info().files.value(0).size, 77);
        QVERIFY(final->info().flags & kFinal);
    }

    void selfPointingLinkFailsOnce()
    {
        WwwTestServer server;
        const QByteArray self = server.url("/self");
        int asked = 0;
        server.route("/self", [&](const WwwTestServer::Request&) {
            ++asked;
            WwwTestServer::Response r;
            r.status = 302;
            // The translated link is the address just asked for. Followed blindly it would give a
            // request, a redirect and a translation without end.
            r.headers = {{"Location", "vlt://url/" + self}, {"Content-Length", "0"}};
            return r;
        });
        BuilderRig rig({}, true);
        rig.builder.build(rig.web(self), AccPtr::create());
        QVERIFY(rig.settle());
        // More time than settle() allows, so that a loop that goes on after the failure shows in
        // the outcomes or in the request count.
        QTest::qWait(300);
        QCOMPARE(rig.outcomes(), 1);
        QCOMPARE(rig.failed.size(), 1);
        // The error is the source's own from the redirect; giving up on the link adds none of its
        // own.
        QCOMPARE(rig.failedError().code, 301);
        QCOMPARE(asked, 1);
    }

    // Bad outcomes of the steps: one outcome per build, never a crash.
    void oneOutcomeWhateverGoesWrong_data()
    {
        // Each row sets the error of the fake's query, the link it offers as an alternative source
        // and whether it takes a record. Where a link can't be used, the build must fail with the
        // query's original code.
        QTest::addColumn<QString>("category");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("acceptsInfo");
        QTest::addColumn<bool>("finishes");
        QTest::newRow("actions required") << "AbstractDownloadError" << 7 << "" << true << false;
        QTest::newRow("invalid translated link") << "QtNetworkError" << 301 << "vlt://url/" << true << false;
        QTest::newRow("link no module serves") << "QtNetworkError" << 301 << "vlt://url/gopher2://x/" << true << false;
        QTest::newRow("translator knows nothing") << "QtNetworkError" << 301 << "magnet:?xt=1" << true << false;
        QTest::newRow("refused record") << "" << 0 << "" << false << true;
    }
    void oneOutcomeWhateverGoesWrong()
    {
        QFETCH(QString, category);
        QFETCH(int, code);
        QFETCH(QString, link);
        QFETCH(bool, acceptsInfo);
        QFETCH(bool, finishes);
        BuilderRig rig({}, true);
        rig.preTuner->change = [](AbstractDownloadPersistentInfo&) { return true; };
        const auto d = rig.fake();
        d->queryError = AbstractError(code, category.toStdString(), "fake,4");
        // Set directly on the fake's record, so the links reach the builder without a server that
        // redirects to them.
        d->record.alternativeSource.edit().url = QUrl(link);
        d->acceptsInfo = acceptsInfo;
        TestLogCapture log;
        rig.builder.build(d, AccPtr::create());
        QVERIFY(rig.settle());
        QCOMPARE(rig.finished.size(), finishes ? 1 : 0);
        if (!finishes)
            QCOMPARE(rig.failedError().code, code);
        if (!acceptsInfo) {
            // A refused setInfo() is logged as a failed assertion at two places in the builder,
            // and the build goes on to finish all the same.
            QTRY_VERIFY(log.text().contains("ASSERTION FAILED: r->download->setInfo(info)"));
            QTRY_VERIFY(log.text().contains("ASSERTION FAILED: d->setInfo(info)"));
        }
    }

    void minimalModeQueriesWithCommandOne()
    {
        BuilderRig rig;
        rig.builder.setQueryMinimalMode(true);
        const auto d = rig.fake();
        rig.builder.build(d, AccPtr::create());
        QVERIFY(rig.settle());
        QCOMPARE(d->commands, QList<int>{AdcQueryInfo2});

        // A candidate still looks at the resource: its answer decides the module.
        auto* candidate = new BuildingFakeModule("candidate");
        // Accepts only downloads with the uid "fake", so the candidate's own download isn't tried
        // again by the same module.
        candidate->mayTry = [](const AbstractDownload* source) { return source->info().moduleUid == "fake"; };
        BuilderRig tried({candidate});
        tried.builder.setQueryMinimalMode(true);
        const auto source = tried.fake();
        tried.builder.build(source, AccPtr::create());
        QVERIFY(tried.settle());
        QCOMPARE(source->commands, QList<int>{AdcQueryInfo2});
        // The cast gives access to the list of received commands, and is null if the build ended
        // with some other kind of download.
        const auto final = tried.finishedDownload().dynamicCast<BuildingFakeDownload>();
        QVERIFY(final);
        QCOMPARE(final->info().moduleUid, QString("candidate"));
        // Minimal mode applies to the source's query only; the candidate gets the full query
        // command.
        QCOMPARE(final->commands, QList<int>{AdcQueryInfo});
    }
};

// Creates a QCoreApplication, which gives the tests their event loop without needing a display.
// The moc include below is required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestFinalDownloadBuilder)
#include "tst_finaldownloadbuilder.moc"
