/*
 * Holds a downloads manager to its interface's rules by driving it through the fixture's engine.
 * The entry function checks the fixture, attaches a signal recorder, and runs the question checks
 * and then the removal checks on the same manager. The engine asks questions or adds downloads,
 * the manager is called as a user interface would call it, and the recorded signals and the
 * engine's records are compared with the rules. Where later lines read an answer that did not
 * come, the question checks stop early; the removal checks still run.
 */
#include "downloadsmanagercontracts.h"

#include "contractcheck.h"
#include "manager/abstractuidownloadfileexistsactionrequest.h"
#include "manager/abstractuidownloadsmanager.h"
#include "uiresultsignalsrecorder.h"

#include <QPointer>
#include <QTest>
#include <QThread>
#include <memory>

namespace {

using DownloadsManagerFixture = UiContractFixture<AbstractUiDownloadsManager>;

// A 10-byte file that exists in the record alone: nothing is written to disk and no created flag
// is set.
QList<AbstractDownloadFileInfo> oneFile(const QString& name)
{
    AbstractDownloadFileInfo f;
    f.path = name;
    f.size = 10;
    f.priority = 10;
    return {f};
}

// Plays two questions through their whole life: asked, listed, wrongly answered, answered from
// this thread, answered from another. Both must be closed at the end.
void checkQuestionsAndAnswers(ContractCheck& c, const DownloadsManagerFixture& f, UiResultSignalsRecorder& recorder)
{
    AbstractUiDownloadsManager& mgr = *f.object;
    const qint64 id = f.engine->addDownload(oneFile(QStringLiteral("asked-first.bin")));
    const qint64 other = f.engine->addDownload(oneFile(QStringLiteral("asked-second.bin")));
    // The manager may already hold open questions, so counts and positions are taken relative to
    // this number. The first new question is expected at index before.
    const int before = mgr.pendingFileExistsActionRequiredCount();
    f.engine->askFileExists(id, 0);
    // The second question is asked after the first has arrived, which fixes their order. The early
    // returns also protect the at(0) and at(1) reads below, which need two recorded signals.
    if (!c.expect(recorder.waitFor("fileExistsActionRequired", 1), "a question reaches fileExistsActionRequired"))
        return;
    f.engine->askFileExists(other, 0);
    if (!c.expect(recorder.waitFor("fileExistsActionRequired", 2), "a question reaches fileExistsActionRequired"))
        return;
    const auto asked = recorder.named("fileExistsActionRequired");
    c.expect(asked.at(0).arguments.value(0).toLongLong() == id && asked.at(0).arguments.value(1).toInt() == 0 &&
                 asked.at(1).arguments.value(0).toLongLong() == other,
             "questions carry their download and file index, in the order asked");
    c.expect(!asked.at(0).arguments.value(2).toStringList().isEmpty(), "a question names the existing files");
    c.expect(asked.at(0).inRecorderThread, "questions arrive in the object's thread");

    c.expect(mgr.pendingFileExistsActionRequiredCount() == before + 2, "open questions are counted");
    // The caller owns the returned items. As they must have no parent, nothing else would delete
    // them, and the unique pointers do so here.
    std::unique_ptr<AbstractUiDownloadFileExistsActionRequest> first(mgr.pendingFileExistsActionRequiredItem(before));
    std::unique_ptr<AbstractUiDownloadFileExistsActionRequest> again(mgr.pendingFileExistsActionRequiredItem(before));
    c.expect(first && again && first != again && !first->parent(),
             "each open question item is a new object without parent");
    c.expect(first && first->downloadId() == id && first->fileIndex() == 0 &&
                 first->files() == asked.at(0).arguments.value(2).toStringList(),
             "an open question item is the question asked");
    // Valid positions run from 0 to count - 1, so -1 and count are the nearest ones outside.
    const int count = mgr.pendingFileExistsActionRequiredCount();
    c.expect(!mgr.pendingFileExistsActionRequiredItem(-1) && !mgr.pendingFileExistsActionRequiredItem(count),
             "items outside the count are null");

    // Unknown actions and downloads that are gone: no answer.
    mgr.fileExistsAction(id, 0, AbstractDownloadsUi::DownloadFileExistsAction(7));
    mgr.fileExistsAction(id + 100000, 0, AbstractDownloadsUi::DfeaOverwrite);
    // Gives a wrong answer time to arrive. Without this the count of 0 could hold simply because
    // it was read too early.
    f.engine->settle();
    c.expect(recorder.count("fileExistsActionApplied") == 0 && mgr.pendingFileExistsActionRequiredCount() == count,
             "an unknown action or download is not answered");

    mgr.fileExistsAction(id, 0, AbstractDownloadsUi::DfeaOverwrite);
    if (!c.expect(recorder.waitFor("fileExistsActionApplied", 1), "an answer is applied"))
        return;
    const auto applied = recorder.named("fileExistsActionApplied").first().arguments;
    c.expect(applied.value(0).toLongLong() == id && applied.value(1).toInt() == 0 && applied.value(2).toInt() == 1,
             "fileExistsActionApplied carries the download, file and action answered");
    c.expect(applied.value(3).value<AbstractError>().code == 0, "an applied answer reports code 0");
    // The rule comes back as a text that is empty when it holds, so it serves as both the
    // condition and the message.
    const QString pair = recorder.brokenPairRule("fileExistsActionApplied");
    c.expect(pair.isEmpty(), pair);
    c.expect(mgr.pendingFileExistsActionRequiredCount() == count - 1, "an answered question is no longer open");

    // From another thread.
    QPointer<AbstractUiDownloadsManager> object = f.object;
    std::unique_ptr<QThread> caller(
        QThread::create([object, other] { object->fileExistsAction(other, 0, AbstractDownloadsUi::DfeaRename); }));
    caller->start();
    // Blocks this thread until the call has returned, with no event loop running. A manager that
    // made the caller wait for this thread would hang here; work it queued is handled in waitFor()
    // below.
    caller->wait();
    if (c.expect(recorder.waitFor("fileExistsActionApplied", 2), "an answer from another thread takes effect")) {
        const auto second = recorder.named("fileExistsActionApplied").at(1);
        c.expect(second.arguments.value(0).toLongLong() == other && second.arguments.value(2).toInt() == 0,
                 "an answer from another thread carries its download and action");
        c.expect(second.inRecorderThread, "answers arrive in the object's thread");
    }
    c.expect(mgr.pendingFileExistsActionRequiredCount() == before, "no question is left open");
}

// Adds three downloads, removes one from here and one from another thread, and keeps the third as
// a control.
void checkRemoval(ContractCheck& c, const DownloadsManagerFixture& f)
{
    const qint64 removed = f.engine->addDownload(oneFile(QStringLiteral("removed.bin")));
    const qint64 kept = f.engine->addDownload(oneFile(QStringLiteral("kept.bin")));
    const qint64 fromThread = f.engine->addDownload(oneFile(QStringLiteral("removed-from-thread.bin")));
    // The id is passed as a double, as a number from QML may be. The text and the invalid value
    // beside it must be skipped without spoiling the valid entry.
    f.object->removeDownloads({QVariant(double(removed)), QVariant("not a number"), QVariant()}, false, false);
    QPointer<AbstractUiDownloadsManager> object = f.object;
    std::unique_ptr<QThread> caller(QThread::create([object, fromThread] {
        object->removeDownloads({QVariant(fromThread)}, false, false);
    }));
    caller->start();
    caller->wait();
    // An empty moduleUid in the record that comes back is taken to mean that the engine no longer
    // holds the download.
    const auto gone = [&](qint64 id) { return f.engine->record(id).moduleUid.isEmpty(); };
    // The result is not used on purpose: after at most 5 seconds the expectations below tell which
    // of the two removals is missing.
    QTest::qWaitFor([&] { return gone(removed) && gone(fromThread); }, 5000);
    c.expect(gone(removed), "removeDownloads takes a listed download away, whatever else the list holds");
    c.expect(gone(fromThread), "removeDownloads from another thread takes effect");
    c.expect(!gone(kept), "removeDownloads leaves the others");
    // Either answer is allowed; the rule is that two calls in a row agree.
    c.expect(f.object->supportsMoveFilesToTrash() == f.object->supportsMoveFilesToTrash(),
             "supportsMoveFilesToTrash is a steady answer");
}

} // namespace

QString checkUiDownloadsManagerContract(UiContractFixture<AbstractUiDownloadsManager> fixture)
{
    ContractCheck c;
    // The checks below dereference both pointers, so an incomplete fixture has to end here with a
    // message.
    if (!c.expect(fixture.object && fixture.engine, "the fixture has an object and an engine"))
        return c.result();
    // Has to exist before the first question is asked, or that question's signal would be missed.
    UiResultSignalsRecorder recorder(fixture.object);
    checkQuestionsAndAnswers(c, fixture, recorder);
    checkRemoval(c, fixture);
    return c.result();
}
