/*
 * Drives a build-and-add object through the life of its download requests and returns a text for
 * what went wrong. The main check connects one recorder before the first call and passes it
 * through the helpers: unknown ids, a request built, inspected and added, one aborted, one that
 * fails, calls from another thread, then URL questions. The recorder keeps old emissions, so steps
 * that read the first signal of a name clear it beforehand. Requests are built through buildOne,
 * which hands on just the id. The version selector check stands on its own and also runs on the
 * selector of a built download.
 */
#include "newdownloadscontracts.h"

#include "contractcheck.h"
#include "download/abstractuidownloadinfo.h"
#include "newdownloads/abstractuidownloadbuildandadd.h"
#include "newdownloads/abstractuidownloadresourceversionselector.h"
#include "newdownloads/abstractuinewdownloadsrequest.h"
#include "newdownloads/abstractuinewdownloadsrequests.h"
#include "uiresultsignalsrecorder.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <memory>

namespace {

using BuildAndAddFixture = UiContractFixture<AbstractUiDownloadBuildAndAdd>;

// Takes the id from argument 0 of the earliest emission still recorded, or -1 when there is none.
// Clear the recorder before the call under test, or an older answer is read.
qint64 firstId(const UiResultSignalsRecorder& recorder, const QByteArray& name)
{
    const auto emissions = recorder.named(name);
    return emissions.isEmpty() ? -1 : emissions.first().arguments.value(0).toLongLong();
}

// Builds a one-download request; its id, or -1 when it was not built.
qint64 buildOne(const BuildAndAddFixture& f, AbstractUiNewDownloadsRequests& requests, UiResultSignalsRecorder& recorder,
                const QString& name)
{
    // The request object is owned here and lives until the function returns, so it is still there
    // when built arrives. Later steps work with the id alone.
    std::unique_ptr<AbstractUiNewDownloadsRequest> request(requests.createRequest(f.engine->buildableUrl(name), {}));
    const qint64 id = request->id();
    // Counting first keeps an earlier built from ending the wait: with one already recorded, the
    // wait is for a second.
    const int before = recorder.count("built");
    f.object->create(request.get());
    if (!recorder.waitFor("built", before + 1))
        return -1;
    // The newest built must carry this request's id. Another id gives -1, just as a timeout does.
    return recorder.named("built").last().arguments.value(0).toLongLong() == id ? id : -1;
}

// Needs a request that is built and neither added nor aborted. It leaves a changed version
// selection behind.
void checkBuiltObjects(ContractCheck& c, const BuildAndAddFixture& f, qint64 id)
{
    AbstractUiDownloadBuildAndAdd& bna = *f.object;
    c.expect(bna.downloadCount(id) == 1, "a one-download request builds one download");
    // Both objects are held at the same time, so equal pointers can't come from a freed address
    // being used again.
    std::unique_ptr<AbstractUiDownloadInfo> first(bna.downloadInfo(id, 0));
    std::unique_ptr<AbstractUiDownloadInfo> second(bna.downloadInfo(id, 0));
    c.expect(first && second && first != second, "downloadInfo makes a new object at each call");
    c.expect(first && !first->parent(), "downloadInfo's object has no parent");
    // With a remote fixture the id of the info object is left unchecked.
    c.expect(first && (f.remote || first->id() == id), "the single download carries the request id");
    AbstractUiDownloadResourceVersionSelector* selector = bna.resourceVersionSelector(id, 0);
    c.expect(selector && selector == bna.resourceVersionSelector(id, 0),
             "the version selector is kept: the same on every call");
    if (selector) {
        // The nested check returns its own text, which is passed on as the broken rule here.
        const QString broken = checkUiResourceVersionSelectorContract(*selector);
        c.expect(broken.isEmpty(), broken);
    }
    // The one download has index 0, so 1 and -1 are the nearest indices outside on either side.
    c.expect(!bna.downloadInfo(id, 1) && !bna.downloadInfo(id, -1), "downloadInfo outside the downloads is null");
    c.expect(!bna.resourceVersionSelector(id, 1) && !bna.resourceVersionSelector(id, -1),
             "resourceVersionSelector outside the downloads is null");
    c.expect(!bna.isDownloadMarkedAsExcluded(id, 0), "the single download is not excluded");
    bna.markDownloadAsExcluded(id, 0, true);
    c.expect(!bna.isDownloadMarkedAsExcluded(id, 0), "index 0 can't be excluded");
}

// These queries answer directly, so nothing is waited for. The exclusion query uses index 1
// because index 0 reads as not excluded for a known request too, and would prove nothing.
void checkUnknownIds(ContractCheck& c, AbstractUiDownloadBuildAndAdd& bna)
{
    const qint64 unknown = 987654321;
    c.expect(bna.downloadCount(unknown) == 0 && !bna.downloadInfo(unknown, 0) &&
                 !bna.resourceVersionSelector(unknown, 0) && !bna.isDownloadMarkedAsExcluded(unknown, 1) &&
                 !bna.canRetrieveMoreDownloads(unknown) && bna.tagId(unknown) == 0 &&
                 bna.ignoredDuplicateDownloadsCount(unknown) == 0 && bna.ignoredInvalidDownloadsCount(unknown) == 0 &&
                 bna.ignoredUnsupportedDownloadsCount(unknown) == 0,
             "queries about an unknown id answer 0, false or null");
}

// Reads the first failed on record, so the recorder must hold none from earlier steps.
void checkFailure(ContractCheck& c, const BuildAndAddFixture& f, AbstractUiNewDownloadsRequests& requests,
                  UiResultSignalsRecorder& recorder)
{
    std::unique_ptr<AbstractUiNewDownloadsRequest> request(requests.createRequest(QUrl("zzz://nobody/takes"), {}));
    f.object->create(request.get());
    if (!c.expect(recorder.waitFor("failed"), "a request no module takes fails"))
        return;
    // The wait above ends with the first failed. This pause lets the other signal of the pair
    // arrive before the pair rule is judged.
    QTest::qWait(20);
    c.expect(recorder.brokenPairRule("failed").isEmpty(), recorder.brokenPairRule("failed"));
    const auto failure = recorder.named("failed").first().arguments;
    c.expect(failure.value(0).toLongLong() == request->id(), "failed carries the request id");
    c.expect(failure.value(1).value<AbstractError>().isError(), "a failure carries an error");
    c.expect(!failure.value(2).toBool(), "an unsupported URL is not offered for reporting");
}

// add and abort called from another thread reach the engine, in order.
void checkOtherThread(ContractCheck& c, const BuildAndAddFixture& f, AbstractUiNewDownloadsRequests& requests,
                      UiResultSignalsRecorder& recorder)
{
    const qint64 kept = buildOne(f, requests, recorder, "thread-added");
    const qint64 dropped = buildOne(f, requests, recorder, "thread-aborted");
    if (!c.expect(kept != -1 && dropped != -1, "requests are built"))
        return;
    // Drops the built signals, so the positions compared below come from the answers to add and
    // abort.
    recorder.clear();
    QPointer<AbstractUiDownloadBuildAndAdd> bna = f.object;
    std::unique_ptr<QThread> caller(QThread::create([bna, kept, dropped] {
        bna->abort(dropped, AbstractDownloadsUi::AbortedByUser);
        bna->add(kept, false);
    }));
    caller->start();
    // This blocks the thread without running its event loop, so add and abort must return without
    // waiting for this thread. Whatever they queue to it is handled in the waits below.
    caller->wait();
    c.expect(recorder.waitFor("added") && recorder.waitFor("aborted"),
             "add and abort from another thread take effect");
    c.expect(firstId(recorder, "added") == kept && firstId(recorder, "aborted") == dropped,
             "answers from another thread's calls carry their ids");
    // Positions in the recorded list stand for the order of arrival, and -1 means the signal never
    // came. The thread calls abort first, so aborted at 0 and added at 1 passes, while the reverse
    // fails.
    int abortedAt = -1;
    int addedAt = -1;
    for (int i = 0; i < recorder.emissions.size(); ++i) {
        if (recorder.emissions.at(i).name == "aborted")
            abortedAt = i;
        if (recorder.emissions.at(i).name == "added")
            addedAt = i;
    }
    c.expect(abortedAt != -1 && addedAt != -1 && abortedAt < addedAt, "calls from another thread keep their order");
    // An empty list passes here because the missing answers were already reported above.
    c.expect(recorder.emissions.isEmpty() || recorder.emissions.first().inRecorderThread,
             "answers come in the object's thread");
}

// Two questions in flight are answered each with its own text.
void checkUrlQuestions(ContractCheck& c, const BuildAndAddFixture& f, UiResultSignalsRecorder& recorder)
{
    recorder.clear();
    const QString good = f.engine->buildableUrl("question").toString();
    const QString bad = QStringLiteral("not a url at all");
    // Both questions are asked before any answer is awaited, so the answers may come in either
    // order and are matched by their text.
    f.object->checkIfAcceptableUrl(good);
    f.object->checkIfAcceptableUrl(bad);
    if (!c.expect(recorder.waitFor("acceptableUrl", 2), "every checkIfAcceptableUrl is answered"))
        return;
    // Each rule tied to one text is written as "another text, or the rule holds", so the answer to
    // the other question passes it untouched.
    for (const auto& answer : recorder.named("acceptableUrl")) {
        const QString text = answer.arguments.value(0).toString();
        const bool acceptable = answer.arguments.value(1).toBool();
        const QStringList uids = answer.arguments.value(2).toStringList();
        const QStringList descriptions = answer.arguments.value(3).toStringList();
        const QList<int> types = answer.arguments.value(4).value<QList<int>>();
        c.expect(text == good || text == bad, "acceptableUrl carries the asked text");
        c.expect(text != good || (acceptable && !uids.isEmpty()), "a buildable URL is acceptable, with its modules");
        c.expect(text != bad || (!acceptable && uids.isEmpty()), "a text that is no URL is not acceptable");
        c.expect(uids.size() == descriptions.size() && uids.size() == types.size(),
                 "modules, descriptions and types stand at the same positions");
    }
    recorder.clear();
    f.object->checkIfAcceptableUrls({good, bad});
    // The answers follow the order of the question: 1 for the good URL, then 0 for the bad one.
    // The explicit length 2 is needed because the literal holds a zero byte, where a constructor
    // without a length would stop after one byte.
    if (c.expect(recorder.waitFor("acceptableUrls"), "checkIfAcceptableUrls is answered"))
        c.expect(recorder.named("acceptableUrls").first().arguments.value(1).toByteArray() == QByteArray("\x01\x00", 2),
                 "acceptableUrls has one byte per URL");
}

} // namespace

// Takes a fixture with both object and engine, since the engine supplies buildable URLs and shows
// which downloads it holds. Without a first built request the rest has no id to work on, so the
// check ends early.
QString checkUiDownloadBuildAndAddContract(BuildAndAddFixture f, AbstractUiNewDownloadsRequests& requests)
{
    ContractCheck c;
    if (!c.expect(f.object && f.engine, "the fixture holds the object and its engine"))
        return c.result();
    UiResultSignalsRecorder recorder(f.object);
    checkUnknownIds(c, *f.object);

    const qint64 id = buildOne(f, requests, recorder, "contract-one");
    if (!c.expect(id != -1, "built carries the request id"))
        return c.result();
    checkBuiltObjects(c, f, id);
    // An empty source URL in the record stands for a download the engine doesn't hold. The same
    // test is made again, reversed, after added has arrived.
    c.expect(f.engine->record(id).source.url.isEmpty(), "a built download is not in the engine before add");
    f.object->add(id, false);
    c.expect(recorder.waitFor("added"), "add is answered by added");
    c.expect(firstId(recorder, "added") == id, "added carries the request id");
    // Unlike first(), value(0) yields a default entry when no added was recorded, so a missing
    // signal doesn't stop the test program here.
    c.expect(recorder.named("added").value(0).arguments.value(1).toBool() == false, "a request made here is not silent");
    c.expect(!f.engine->record(id).source.url.isEmpty(), "an added download is in the engine");

    const qint64 abortedId = buildOne(f, requests, recorder, "contract-abort");
    recorder.clear();
    f.object->abort(abortedId, AbstractDownloadsUi::AbortedByUser);
    c.expect(recorder.waitFor("aborted") && firstId(recorder, "aborted") == abortedId &&
                 recorder.named("aborted").first().arguments.value(1).toInt() == AbstractDownloadsUi::AbortedByUser,
             "abort is answered by aborted with the id and the reason");
    // Once aborted has been signalled, the id answers like an unknown one, with 0 downloads.
    c.expect(f.object->downloadCount(abortedId) == 0, "an aborted request is gone");

    recorder.clear();
    checkFailure(c, f, requests, recorder);
    checkOtherThread(c, f, requests, recorder);
    checkUrlQuestions(c, f, recorder);
    // No request has the id -1. The call has to return normally, and no answer to it is examined.
    f.object->add(-1, false);
    return c.result();
}

// Works for any number of versions, none included, and waits for signals because a selection need
// not take effect within the call.
QString checkUiResourceVersionSelectorContract(AbstractUiDownloadResourceVersionSelector& selector)
{
    ContractCheck c;
    const int count = selector.versionCount();
    // These are the nearest indices outside: -1 and 3 for three versions, -1 and 0 for none.
    for (int index : {-1, count}) {
        c.expect(selector.fileType(index) == AbstractDownloadsUi::UnknownFile && selector.format(index).isEmpty() &&
                     selector.quality(index).isEmpty() && selector.size(index) == -1 &&
                     selector.language(index).isEmpty() && selector.fps(index) == 0,
                 "a version index outside the versions reads as no version");
    }
    QSignalSpy changed(&selector, &AbstractUiDownloadResourceVersionSelector::selectedVersionChanged);
    if (count == 0) {
        selector.setSelectedVersion(0);
        QTest::qWait(20);
        c.expect(selector.selectedVersion() == -1 && changed.isEmpty(), "a selector without versions selects none");
        return c.result();
    }
    // Takes the last version, or the first when the last is already selected, so that with several
    // versions the selection really changes. Of three, 2 goes to 0, while 0 or 1 goes to 2.
    const int target = selector.selectedVersion() == count - 1 ? 0 : count - 1;
    selector.setSelectedVersion(target);
    c.expect(QTest::qWaitFor([&] { return !changed.isEmpty(); }, 5000), "a new selection is signalled");
    c.expect(selector.selectedVersion() == target, "the selection reads as set once signalled");
    c.expect(selector.versionCount() == count, "the versions stay the same");
    // Forgets the expected signal, so one caused by the index outside the versions would stand
    // out. The pause below gives a late one time to arrive.
    changed.clear();
    selector.setSelectedVersion(count);
    QTest::qWait(20);
    c.expect(selector.selectedVersion() == target && changed.isEmpty(), "an index outside the versions selects nothing");
    return c.result();
}
