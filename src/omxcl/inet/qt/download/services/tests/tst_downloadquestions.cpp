// Questions of downloads, end to end: credentials and unknown TLS hosts
// asked by the real web module through the network core's requestors, the
// file-exists question of a target that is already there, and the answers
// that start the downloads again through the real downloads manager.
#include "abstractdownloadsautoretrymanager.h"
#include "abstractdownloadsfileexistsactionrequiredmanager.h"
#include "downloadslocksmanager.h"
#include "inet/qt/download/abstractdownloadstopmostlogics.h"
#include "inet/qt/download/abstractfinaldownloadbuilder.h"
#include "inet/qt/download/manager/abstractdownloadsauthmanager.h"
#include "inet/qt/download/manager/abstractdownloadsignoresslcertserrorsmanager.h"
#include "managerrig.h"
#include "networkcorefixture.h"
#include "servicestestmodules.h"
#include "serviceswebengine.h"
#include "wwwtestserver.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The generator is seeded, so the same seed gives the same 48 KiB each time. A test can therefore
// hand the bytes to the server and later compare the downloaded file with its own copy. The tests
// use different seeds, so their payloads differ.
QByteArray questionsPayload(quint32 seed)
{
    // The buffer starts uninitialized because fillRange() overwrites it completely: 49152 bytes /
    // 4 = 12288 words with no remainder. A size that is not a multiple of 4 would leave random
    // tail bytes and make the payload differ from run to run.
    QByteArray data(48 * 1024, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    generator.fillRange(reinterpret_cast<quint32*>(data.data()), data.size() / 4);
    return data;
}

// A file that cannot be opened reads as empty, so comparing it with a non-empty payload fails the
// test without a separate existence check. A missing file and an empty one look the same here.
QByteArray questionsFileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// WriteOnly truncates what was there, and a short write counts as a failure. The file is closed
// when f leaves the scope, so its content is on disk before the engine looks at the target.
bool questionsWriteFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// The engine core over the network core: downloads ask the real requestors.
struct QuestionsEngine : ServicesWebEngineParts
{
    // Members are initialized in the order of their declaration, not of this list: core has to
    // exist before tools, auth and ssl take its requestors, and those three before builder. The
    // pack, runTime, infos and the other names not declared here come from the base, which is
    // complete by then.
    explicit QuestionsEngine(const QString& folder)
        : folder(folder), core(folder),
          tools(QSharedPointer<AbstractDownloadsModulesTools>::create(servicesTestModulesKeeper({"downloadsweb"}),
                                                                      nullptr, nullptr, core.auth, core.sslErrors)),
          auth(QSharedPointer<AbstractDownloadsAuthManager>::create(core.authRequestor, runTime)),
          ssl(QSharedPointer<AbstractDownloadsIgnoreSslCertsErrorsManager>::create(core.sslRequestor)),
          builder(QSharedPointer<AbstractFinalDownloadBuilder>::create(tools, auth, ssl, nullptr)),
          fileExists(QSharedPointer<AbstractDownloadsFileExistsActionRequiredManager>::create(pack, 80))
    {
        // The clock reads the member at each call, so a test moves time by changing now instead of
        // waiting out the 80 seconds given to the constructor.
        fileExists->setClock([this] { return now; });
        manager = QSharedPointer<AbstractDownloadsManager>::create(pack, tools, serializer, infos, runTime, builder,
                                                                  fileThreads, auth, ssl, locks, nullptr, nullptr,
                                                                  fileExists);
        manager->runTimeInfosUpdater()->setTicksByHand(true);
        topmost = QSharedPointer<AbstractDownloadsTopmostLogics>::create(infos, manager, nullptr, nullptr);
        retries = QSharedPointer<AbstractDownloadsAutoRetryManager>::create(core.db, topmost, infos, runTime);
        // Only changes to running are counted; a stop adds 0. Tests take the count before an
        // answer and compare it afterwards to see whether the download was started again.
        QObject::connect(pack.data(), &AbstractDownloadsPack::downloadRunning, pack.data(),
                         [this](qint64 id, bool running) { starts[id] += running ? 1 : 0; });
    }
    ~QuestionsEngine()
    {
        // Released from the user to the used: retries was given topmost, topmost was given
        // manager, and manager was given pack.
        retries.reset();
        topmost.reset();
        manager.reset();
        pack.reset();
        // No event loop runs at this point, so objects waiting in deleteLater() are deleted by
        // hand while core and the remaining members still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Puts the record in place without giving a command. The tests attach their signal spies
    // between add() and start(), so that the first question is not missed.
    void add(qint64 id, const QByteArray& url) { infos->add(id, webRecord(QUrl(QString::fromLatin1(url)), folder)); }
    void start(qint64 id) { manager->doDownloadCommand(id, AdcStart); }
    // The raw pointer is borrowed from the pack and is null when the pack has no such download.
    // That is why the waiting conditions test live(1) before they pass it on.
    AbstractDownload* live(qint64 id) const { return pack->download(id).data(); }
    // Both conditions are needed: a record already marked finished is not enough while the
    // download still runs, and tests read the file right after this turns true.
    bool isFinished(qint64 id) const { return recordOf(id).isFinished() && !isRunning(id); }
    // The tests expect 1 while a question holds the download and 0 once it is released. Two open
    // questions still count as one hold.
    int forbidCount(qint64 id) const { return runTime->info(id).forbidAutoRetryCount; }

    QString folder;
    // An arbitrary fixed start for the clock of fileExists; only the differences added by a test
    // matter.
    std::time_t now = 1800000000;
    // Declared ahead of tools, auth and ssl, whose initializers read its requestors. Moving it
    // below them would hand over members that are not constructed yet.
    NetworkCoreFixture core;
    QSharedPointer<AbstractDownloadsModulesTools> tools;
    QSharedPointer<AbstractDownloadsAuthManager> auth;
    QSharedPointer<AbstractDownloadsIgnoreSslCertsErrorsManager> ssl;
    QSharedPointer<AbstractFinalDownloadBuilder> builder;
    QSharedPointer<AbstractDownloadsFileExistsActionRequiredManager> fileExists;
    QSharedPointer<AbstractDownloadsManager> manager;
    QSharedPointer<AbstractDownloadsTopmostLogics> topmost;
    QSharedPointer<AbstractDownloadsAutoRetryManager> retries;
    QHash<qint64, int> starts;
};

// Answers 401 until the request carries user:secret.
void serveLocked(WwwTestServer& server, const QByteArray& path, const QByteArray& data)
{
    // The payload is captured by value because the handler runs for later requests, long after
    // serveLocked() has returned.
    server.route(path, [data](const WwwTestServer::Request& request) {
        if (request.headers.value("authorization") == "Basic " + QByteArray("user:secret").toBase64())
            return WwwTestServer::fileResponse(request, data, "\"q1\"");
        WwwTestServer::Response r;
        r.status = 401;
        // The challenge names the realm, which together with the root URL makes up the scope the
        // question is asked for.
        r.headers = {{"WWW-Authenticate", "Basic realm=\"vault\""}};
        return r;
    });
}

// A download whose TLS errors the test sets.
class QuestionsSslDownload : public BuildingFakeDownload
{
    Q_OBJECT
public:
    using BuildingFakeDownload::BuildingFakeDownload;
    // Written directly by the test, so a download can present a certificate error without any TLS
    // connection. Left empty, it stands for a failed download that has no certificate to match.
    QList<QSslError> sslErrors;
    QList<QSslError> lastSslErrors() const override { return sslErrors; }
};

} // namespace

// Each test builds its own objects, so nothing carries over between them. Where a server and an
// engine are both used, the server is declared first and thus destroyed last, after the downloads
// that talk to it.
class TestDownloadQuestions : public QObject
{
    Q_OBJECT
private slots:
    // QSignalSpy keeps signal arguments as QVariant, and queued signals copy theirs by meta type,
    // so these types are registered once before any test connects to them.
    void initTestCase()
    {
        qRegisterMetaType<QSharedPointer<AbstractDownload>>();
        qRegisterMetaType<QSharedPointer<CreatingDownloadAccompanyingInfo>>();
        qRegisterMetaType<const AbstractDownload*>();
    }

    // A 401 while the credentials question is open holds the download, and
    // automatic retries keep away from it even for an error the user allowed;
    // the answer starts it again and it completes.
    void credentialsAnswerStartsTheDownloadAgain()
    {
        QTemporaryDir folder;
        WwwTestServer server;
        const QByteArray data = questionsPayload(1);
        serveLocked(server, "/q/locked.bin", data);
        QuestionsEngine engine(folder.path());
        // Allowing the error matters for the check further down: without it the retry list would
        // be empty simply because 401 is not allowed, and the test would not show that the open
        // question holds the download.
        engine.retries->allowError({QStringLiteral("HttpError"), 401}, true);
        engine.retries->enable(true);
        engine.add(1, server.url("/q/locked.bin"));
        QSignalSpy asked(engine.core.authRequestor.data(), &QtAbstractTwoWayNetworkAuthRequestor::authRequested);
        QSignalSpy processed(engine.auth.data(), &AbstractDownloadsAuthManager::authProcessed);
        engine.start(1);

        // The request, the 401 and the question go through the event loop, so the state is polled
        // for up to 20 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(engine.live(1) && engine.auth->isWaitingForAuth(engine.live(1)), 20000);
        QCOMPARE(engine.recordOf(1).lastError->code, 401);
        QCOMPARE(engine.forbidCount(1), 1);
        QCOMPARE(asked.size(), 1);
        // Nothing is expected to happen here, so there is no condition to wait for. The 100 ms run
        // the event loop and give an unwanted retry the chance to show up.
        QTest::qWait(100);
        QVERIFY(engine.retries->downloadsIdsToAutoRetry().isEmpty());

        // The answer has to name the scope exactly as it was asked, so it is taken from the
        // recorded signal instead of being built again.
        const auto scope = asked.at(0).at(0).value<QtNetworkAuthScope>();
        // Taken before the answer, because the answer itself may start the download.
        const int startsBefore = engine.starts.value(1);
        engine.core.authRequestor->setAuth(scope, {"user", "secret"}, true);
        // No event loop runs between setAuth() and this check: the answer is processed, reported
        // and the hold released within the call.
        QCOMPARE(processed.size(), 1);
        QCOMPARE(processed.at(0).at(1).toBool(), true);
        QCOMPARE(engine.forbidCount(1), 0);
        QTRY_VERIFY_WITH_TIMEOUT(engine.isFinished(1), 20000);
        // Asks for at least one further start and not for an exact number. A finished file alone
        // would not tell that the answer led to a new start.
        QVERIFY(engine.starts.value(1) > startsBefore);
        QCOMPARE(questionsFileBytes(engine.recordOf(1).filePath(0, true)), data);
    }

    // Empty credentials also close the question: the hold goes from 1 to 0 and one report is made,
    // but the report carries false and the download stays stopped. The user may still start it
    // later by hand.
    void emptyAnswerReleasesWithoutRetry()
    {
        QTemporaryDir folder;
        WwwTestServer server;
        serveLocked(server, "/q/locked.bin", questionsPayload(2));
        QuestionsEngine engine(folder.path());
        engine.add(1, server.url("/q/locked.bin"));
        QSignalSpy asked(engine.core.authRequestor.data(), &QtAbstractTwoWayNetworkAuthRequestor::authRequested);
        QSignalSpy processed(engine.auth.data(), &AbstractDownloadsAuthManager::authProcessed);
        engine.start(1);
        QTRY_VERIFY_WITH_TIMEOUT(engine.live(1) && engine.auth->isWaitingForAuth(engine.live(1)), 20000);
        // The baseline for the end of the test, where the count must be unchanged.
        const int startsBefore = engine.starts.value(1);

        // Answers nobody asked for are dropped and hold nothing.
        engine.core.authRequestor->setAuth({false, QUrl("http://elsewhere.example"), "x"}, {"u", "p"}, false);
        // Neither a report nor a release may come from the foreign scope; the download still waits
        // for its own question.
        QCOMPARE(processed.size(), 0);
        QVERIFY(engine.auth->isWaitingForAuth(engine.live(1)));

        engine.core.authRequestor->setAuth(asked.at(0).at(0).value<QtNetworkAuthScope>(), {}, false);
        QCOMPARE(processed.size(), 1);
        QCOMPARE(processed.at(0).at(1).toBool(), false);
        QCOMPARE(engine.forbidCount(1), 0);
        // Lets the event loop run, so that a start queued by the answer would be seen by the two
        // checks that follow.
        QTest::qWait(100);
        QCOMPARE(engine.starts.value(1), startsBefore);
        QVERIFY(!engine.isRunning(1));
    }

    // Two open questions concern the download: the first answer only records
    // the decision, the second releases it.
    void twoQuestionsReleaseAfterTheSecond()
    {
        QTemporaryDir folder;
        WwwTestServer server;
        const QByteArray data = questionsPayload(3);
        serveLocked(server, "/q/locked.bin", data);
        QuestionsEngine engine(folder.path());
        engine.add(1, server.url("/q/locked.bin"));
        QSignalSpy asked(engine.core.authRequestor.data(), &QtAbstractTwoWayNetworkAuthRequestor::authRequested);
        QSignalSpy processed(engine.auth.data(), &AbstractDownloadsAuthManager::authProcessed);
        engine.start(1);
        QTRY_VERIFY_WITH_TIMEOUT(engine.live(1) && engine.auth->isWaitingForAuth(engine.live(1)), 20000);
        const auto scope = asked.at(0).at(0).value<QtNetworkAuthScope>();
        // Same root URL but another realm: a separate question for the requestor, which
        // nevertheless concerns the download, as the checks below show.
        const QtNetworkAuthScope other(false, scope.rootUrl, QStringLiteral("other realm"));
        // Asked when the download is already held, so a question that opens later prolongs an
        // existing hold.
        engine.core.authRequestor->requestAuth(other);

        engine.core.authRequestor->setAuth(scope, {"user", "secret"}, true);
        // One of the two questions is still open, so there is no report yet and the count stays at
        // 1.
        QCOMPARE(processed.size(), 0);
        QCOMPARE(engine.forbidCount(1), 1);
        engine.core.authRequestor->setAuth(other, {}, false);
        QCOMPARE(processed.size(), 1);
        // The result covers both answers: credentials for the first and nothing for the second
        // still report true, and the download starts again. The last answer alone would have given
        // false.
        QCOMPARE(processed.at(0).at(1).toBool(), true);
        QCOMPARE(engine.forbidCount(1), 0);
        QTRY_VERIFY_WITH_TIMEOUT(engine.isFinished(1), 20000);
        QCOMPARE(questionsFileBytes(engine.recordOf(1).filePath(0, true)), data);
    }

    // The value of accept is both the answer given and the flag expected in the report.
    void unknownTlsHost_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("accepted") << true;
        QTest::newRow("refused") << false;
    }
    // Follows one path up to the answer and splits after it. In both rows the question is closed
    // and reported at once; only acceptance leads to a new start and a complete file.
    void unknownTlsHost()
    {
        QFETCH(bool, accept);
        QTemporaryDir folder;
        WwwTestServer server(true);
        const QByteArray data = questionsPayload(4);
        server.serveFile("/s/secure.bin", data);
        QuestionsEngine engine(folder.path());
        engine.add(1, server.url("/s/secure.bin"));
        QSignalSpy asked(engine.core.sslRequestor.data(),
                         &QtTwoWayIgnoreSslCertificateErrorsRequestor::addKnownHostRequested);
        QSignalSpy processed(engine.ssl.data(), &AbstractDownloadsIgnoreSslCertsErrorsManager::ignoreErrorsRequestProcessed);
        engine.start(1);
        QTRY_VERIFY_WITH_TIMEOUT(engine.live(1) && engine.ssl->isWaitingForAnswer(engine.live(1)), 20000);
        // Needed by the refused row, which proves that the count does not move.
        const int startsBefore = engine.starts.value(1);
        QCOMPARE(engine.recordOf(1).lastError->category, std::string("AbstractDownloadError"));
        // Here the error is recorded by a real connection, with the category
        // AbstractDownloadError. The certificate test below sets the same code under
        // QtNetworkError, so the manager is tried with both categories.
        QCOMPARE(engine.recordOf(1).lastError->code, 6);
        QCOMPARE(asked.size(), 1);

        engine.core.sslRequestor->acceptAddKnownHost(asked.at(0).at(0).value<QtSslHost>(), accept);
        QCOMPARE(processed.size(), 1);
        QCOMPARE(processed.at(0).at(1).toBool(), accept);
        QVERIFY(!engine.ssl->isWaitingForAnswer(engine.live(1)));
        if (accept) {
            QTRY_VERIFY_WITH_TIMEOUT(engine.isFinished(1), 20000);
            QCOMPARE(questionsFileBytes(engine.recordOf(1).filePath(0, true)), data);
        } else {
            QTest::qWait(100);
            QCOMPARE(engine.starts.value(1), startsBefore);
        }
    }

    // The ignore-errors question of a certificate: the download is held by
    // the certificate of its first TLS error; a null certificate or another
    // one is no answer to it.
    void ignoreErrorsOfACertificate()
    {
        WwwTestServer tls(true);
        // This server only lends its certificate; no connection is made to it. A null certificate
        // would make the test pointless, since a null one is used below as the answer that must
        // not match.
        const QSslCertificate cert = tls.certificate();
        QVERIFY(!cert.isNull());
        auto requestor = QSharedPointer<QtTwoWayIgnoreSslCertificateErrorsRequestor>::create();
        AbstractDownloadsIgnoreSslCertsErrorsManager manager(requestor);
        QSignalSpy processed(&manager, &AbstractDownloadsIgnoreSslCertsErrorsManager::ignoreErrorsRequestProcessed);
        QuestionsSslDownload d(5);
        QuestionsSslDownload unrelated(6);
        // The manager gets both downloads directly, with no pack or engine between them, so the
        // test itself plays the part of the engine.
        manager.registerDownload(&d, true);
        manager.registerDownload(&unrelated, true);
        d.record.lastError = {6, "QtNetworkError", "t"};
        d.sslErrors = {QSslError(QSslError::SelfSignedCertificate, cert)};
        // The same error as the other download but no TLS errors in the list, which leaves no
        // certificate to compare. The error code alone must not hold a download.
        unrelated.record.lastError = {6, "QtNetworkError", "t"};
        requestor->requestIgnoreErrors(QUrl("https://127.0.0.1/"), cert, {QSslError::SelfSignedCertificate}, {"self"});
        // The stop is simulated by emitting the signal, once the last error, the certificate and
        // the open question are all in place.
        emit d.running(false);
        emit unrelated.running(false);
        QVERIFY(manager.isWaitingForAnswer(&d));
        QVERIFY(!manager.isWaitingForAnswer(&unrelated));

        requestor->setIgnoreErrors(QSslCertificate(), true);
        QCOMPARE(processed.size(), 0);
        QVERIFY(manager.isWaitingForAnswer(&d));
        requestor->setIgnoreErrors(cert, true);
        QCOMPARE(processed.size(), 1);
        // QCOMPARE needs both sides to have one type, and the spy delivers a pointer to the const
        // base class, hence the cast.
        QCOMPARE(processed.at(0).at(0).value<const AbstractDownload*>(), static_cast<const AbstractDownload*>(&d));
        QCOMPARE(processed.at(0).at(1).toBool(), true);

        // Held again, then dropped from the engine: released without a report.
        requestor->requestIgnoreErrors(QUrl("https://127.0.0.1/"), cert, {QSslError::SelfSignedCertificate}, {"self"});
        emit d.running(false);
        QVERIFY(manager.isWaitingForAnswer(&d));
        // Taking the registration back while the download is held ends the hold immediately. The
        // answer that follows finds no download to report, so the number of reports stays at 1.
        manager.registerDownload(&d, false);
        QVERIFY(!manager.isWaitingForAnswer(&d));
        requestor->setIgnoreErrors(cert, false);
        QCOMPARE(processed.size(), 1);
    }

    // The file is already there: unanswered, the question is answered rename
    // at the tick after 80 s; answers that come too late, name another file
    // or an unknown action change nothing.
    void unansweredQuestionRenamesAfterTheLimit()
    {
        QTemporaryDir folder;
        WwwTestServer server;
        const QByteArray data = questionsPayload(6);
        server.serveFile("/f/f.bin", data);
        // Has to exist before the start, as the conflict with this file is what raises the
        // question. Its content differs from the payload, so an overwrite would be noticed at the
        // end.
        QVERIFY(questionsWriteFile(folder.filePath("f.bin"), "mine"));
        QuestionsEngine engine(folder.path());
        // The engine asks whenever a target is already there.
        engine.manager->setDownloadsSettings({QStringLiteral("part"), false, DefrAsk});
        engine.add(1, server.url("/f/f.bin"));
        QSignalSpy asked(engine.fileExists.data(), &AbstractDownloadsFileExistsActionRequiredManager::fileExistsActionRequired);
        QSignalSpy applied(engine.fileExists.data(), &AbstractDownloadsFileExistsActionRequiredManager::fileExistsActionApplied);
        engine.start(1);
        QTRY_COMPARE_WITH_TIMEOUT(asked.size(), 1, 20000);
        QCOMPARE(asked.at(0).at(0).toLongLong(), 1);
        // The index comes from the signal, because an answer is matched by download id and file
        // index together.
        const int index = asked.at(0).at(1).toInt();
        QCOMPARE(engine.fileExists->pendingRequests().size(), 1);
        QVERIFY(engine.fileExists->timer()->isActive());

        // Each of the three answers has one wrong part: the index, the action, the download id.
        // The request must outlive them all.
        engine.fileExists->fileExistsAction(1, index + 5, DfeaOverwrite);
        engine.fileExists->fileExistsAction(1, index, AbstractDownloadFileExistsAction(7));
        engine.fileExists->fileExistsAction(99, index, DfeaOverwrite);
        QCOMPARE(engine.fileExists->pendingRequests().size(), 1);
        // 79 seconds after the question the tick leaves it open; one more second makes 80 and the
        // tick answers it. The limit itself thus already counts as expired.
        engine.now += 79;
        // Called by name through the meta object. Both sides live in the same thread, so the slot
        // has finished when the call returns and the result can be checked directly.
        QMetaObject::invokeMethod(engine.fileExists.data(), "onTimeout");
        QCOMPARE(engine.fileExists->pendingRequests().size(), 1);
        engine.now += 1;
        QMetaObject::invokeMethod(engine.fileExists.data(), "onTimeout");
        QVERIFY(engine.fileExists->pendingRequests().isEmpty());
        // The request is gone at the tick, but the applied signal may need the event loop, so it
        // is waited for.
        QTRY_COMPARE_WITH_TIMEOUT(applied.size(), 1, 20000);
        QCOMPARE(applied.at(0).at(2).value<AbstractDownloadFileExistsAction>(), DfeaRename);
        // The question is already answered. If this overwrite were accepted, a second applied
        // signal or a changed f.bin would show it below.
        engine.fileExists->fileExistsAction(1, index, DfeaOverwrite);
        QTRY_VERIFY_WITH_TIMEOUT(engine.isFinished(1), 20000);
        QCOMPARE(applied.size(), 1);
        QVERIFY(!engine.fileExists->timer()->isActive());
        // The new name goes into the record as well, so the record and the file on disk agree
        // while the old file keeps its four bytes.
        QCOMPARE(engine.recordOf(1).files.value(0).path, QStringLiteral("f (1).bin"));
        QCOMPARE(questionsFileBytes(folder.filePath("f (1).bin")), data);
        QCOMPARE(questionsFileBytes(folder.filePath("f.bin")), QByteArray("mine"));
    }

    // The user's abort takes the automatic start away before the download
    // hears it; the engine's abort at its stop keeps it.
    void abortsAndTheAutoStartBit_data()
    {
        // The user row answers the single question with DfeaAbort, the other one calls abortAll().
        // The expected state of the bit is the opposite of byUser in both.
        QTest::addColumn<bool>("byUser");
        QTest::newRow("user") << true;
        QTest::newRow("abortAll") << false;
    }
    void abortsAndTheAutoStartBit()
    {
        QFETCH(bool, byUser);
        QTemporaryDir folder;
        WwwTestServer server;
        server.serveFile("/f/f.bin", questionsPayload(7));
        QVERIFY(questionsWriteFile(folder.filePath("f.bin"), "mine"));
        QuestionsEngine engine(folder.path());
        // The engine asks whenever a target is already there.
        engine.manager->setDownloadsSettings({QStringLiteral("part"), false, DefrAsk});
        engine.add(1, server.url("/f/f.bin"));
        QSignalSpy asked(engine.fileExists.data(), &AbstractDownloadsFileExistsActionRequiredManager::fileExistsActionRequired);
        engine.start(1);
        QTRY_COMPARE_WITH_TIMEOUT(asked.size(), 1, 20000);
        // Starts as true so that the user row, which expects false, can pass only if the handler
        // has run.
        bool hadBitWhenApplied = true;
        AbstractDownload* asking = engine.live(1);
        QObject::connect(asking, &AbstractDownload::fileExistsActionApplied, asking,
                         [asking, &hadBitWhenApplied](int, AbstractDownloadFileExistsAction action, const AbstractError&) {
                             QCOMPARE(action, DfeaAbort);
                             // Reads the flags at the moment the download reports the action.
                             // Checking only the final record would not show whether the bit was
                             // taken before or after that.
                             hadBitWhenApplied = asking->info().flags & 0x4;
                         });
        if (byUser)
            engine.fileExists->fileExistsAction(1, asked.at(0).at(1).toInt(), DfeaAbort);
        else
            engine.fileExists->abortAll();
        QTRY_VERIFY_WITH_TIMEOUT(!engine.isRunning(1), 20000);
        QCOMPARE(hadBitWhenApplied, !byUser);
        // The mask yields 4 or 0, so it is turned into a bool before it is compared with one: 0
        // gives false for the user's abort, 4 gives true for abortAll().
        QCOMPARE(bool(engine.recordOf(1).flags & 0x4), !byUser);
        QVERIFY(engine.fileExists->pendingRequests().isEmpty());
        QCOMPARE(questionsFileBytes(folder.filePath("f.bin")), QByteArray("mine"));
    }
};

// Creates a QCoreApplication without a user interface, which supplies the event loop that the
// waits rely on. The moc file is included below because the Q_OBJECT classes are defined in this
// source file.
QTEST_GUILESS_MAIN(TestDownloadQuestions)
#include "tst_downloadquestions.moc"
