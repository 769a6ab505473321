/*
 * Holds the interfaces for moving, hashing, renaming, path questions, storages and schedules to
 * their rules. The file checks put real files into the folder the engine assigns, call the object,
 * wait for its signal through a recorder, and compare the signal's arguments with the disk and the
 * engine's record. The path and storage checks work without an engine on a folder of the caller's.
 * The scheduler sends no signal here, so its getters are polled. An answer that does not come ends
 * most of these checks early, since the lines after it read that answer.
 */
#include "filescontracts.h"

#include "contractcheck.h"
#include "files/abstractuidownloadfilecryptographichash.h"
#include "files/abstractuidownloadsscheduler.h"
#include "files/abstractuifilesops.h"
#include "files/abstractuimovedownloadsfilesmanager.h"
#include "files/abstractuirenamedownloadsfilesmanager.h"
#include "files/abstractuistorageinfo.h"
#include "files/abstractuistoragesmanager.h"
#include "uiresultsignalsrecorder.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <memory>
#include <utility>

namespace {

using NamedData = QList<std::pair<QString, QByteArray>>;

// A file that cannot be opened gives the text "<missing>" and not an empty array, so it can be
// told apart from an empty file and fails the comparisons below.
QByteArray readWhole(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A complete download of these files, written into the folder the engine
// gives it; its id, or -1 when the files could not be written.
qint64 addDownloadWithFiles(UiContractEngine& engine, const NamedData& files)
{
    QList<AbstractDownloadFileInfo> infos;
    for (const auto& [name, data] : files) {
        AbstractDownloadFileInfo file;
        file.path = name;
        file.size = data.size();
        file.flags = AbstractDownloadFileInfo::FileCreated;
        // One section from 0 over the whole size, with the same amount done, describes a finished
        // file: the 11 bytes of "moved bytes" give {0, 11, 11}.
        file.sections = {{0, data.size(), data.size()}};
        infos.append(file);
    }
    const qint64 id = engine.addDownload(infos);
    // The download is added before its files are written because the folder is known only from the
    // engine's record.
    const QString folder = engine.record(id).destination.path;
    for (const auto& [name, data] : files) {
        QFile file(folder + "/" + name);
        // The file's own folder is created first, so names with subfolders work too. A short write
        // counts as a failure. The file closes at the end of its round, so the bytes are out
        // before the id is returned.
        if (!QDir().mkpath(QFileInfo(file).path()) || !file.open(QIODevice::WriteOnly) ||
            file.write(data) != data.size())
            return -1;
    }
    return id;
}

// The pair rule, and each answer named, in the object's thread, with its id.
void checkAnswers(ContractCheck& c, const UiResultSignalsRecorder& recorder, const QByteArray& name, qint64 id)
{
    c.expect(recorder.brokenPairRule(name).isEmpty(), recorder.brokenPairRule(name));
    // With no emission recorded this loop checks nothing, so callers first wait for the signal.
    for (const auto& e : recorder.named(name)) {
        c.expect(e.inRecorderThread, name + " comes in the object's thread");
        c.expect(e.arguments.value(0).toLongLong() == id, name + " carries its download id");
    }
}

// Reads the error from the last argument of the last emission, so it suits signals that end with
// an AbstractError. With no emission it returns a default-made error that nobody reported, which
// is why callers wait for an answer first.
AbstractError lastError(const UiResultSignalsRecorder& recorder, const QByteArray& name)
{
    const auto emissions = recorder.named(name);
    return emissions.isEmpty() ? AbstractError() : emissions.last().arguments.last().value<AbstractError>();
}

// Both parts are compared, because a code has a meaning only within its category.
bool isInvalidParameter(const AbstractError& error)
{
    return error.code == 7 && error.category == "GenericError";
}

// Hidden and system entries are included, so that a leftover dot file would be noticed when two
// listings are compared.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

} // namespace

// Goes from refused moves over an unknown download to a real move, and then to a download with
// nothing on disk. The refused ones come first because they need the files still in their first
// folder. The target folder has to be absolute and writable.
QString checkUiMoveDownloadsFilesManagerContract(UiContractFixture<AbstractUiMoveDownloadsFilesManager> f,
                                                 const QString& targetFolder)
{
    ContractCheck c;
    AbstractUiMoveDownloadsFilesManager& mover = *f.object;
    UiResultSignalsRecorder recorder(&mover);
    const qint64 id = addDownloadWithFiles(*f.engine, {{"moved.bin", "moved bytes"}});
    if (!c.expect(id != -1, "the download's files are written"))
        return c.result();
    // Kept now because the record names the new folder after the move, and the old place must
    // still be checked then.
    const QString from = f.engine->record(id).destination.path;

    // An empty folder and a relative one: both must be answered with an error and not dropped
    // silently.
    for (const QString& bad : {QString(), QStringLiteral("rel/dir")}) {
        // Emptied in each round, so that the count and the last error belong to this attempt and
        // not to the one before.
        recorder.clear();
        mover.moveFiles(id, bad);
        if (!c.expect(recorder.waitFor("moveFinished"), "a move into \"" + bad + "\" is answered"))
            return c.result();
        // The wait above ends with the first answer. Settling gives a second one time to appear,
        // which the count of 1 would then reveal.
        f.engine->settle();
        c.expect(recorder.count("moveFinished") == 1, "a refused move is answered once");
        checkAnswers(c, recorder, "moveFinished", id);
        c.expect(isInvalidParameter(lastError(recorder, "moveFinished")),
                 "a move into \"" + bad + "\" fails with GenericError 7");
        c.expect(QFileInfo::exists(from + "/moved.bin") && f.engine->record(id).destination.path == from,
                 "a refused move leaves the files and the record");
    }

    recorder.clear();
    // Unlike a bad folder, an id the engine does not hold gets no answer. Silence cannot be waited
    // for, so the engine is settled before counting.
    mover.moveFiles(987654321, targetFolder);
    f.engine->settle();
    c.expect(recorder.count("moveFinished") == 0, "a download the engine doesn't hold moves nothing, reports nothing");

    mover.moveFiles(id, targetFolder);
    if (!c.expect(recorder.waitFor("moveFinished"), "a move into a valid folder is answered"))
        return c.result();
    f.engine->settle();
    checkAnswers(c, recorder, "moveFinished", id);
    c.expect(!lastError(recorder, "moveFinished").isError(), "a move that succeeds ends with code 0");
    // Compares the content and also requires the old file to be gone, so a copy would not pass as
    // a move.
    c.expect(readWhole(targetFolder + "/moved.bin") == "moved bytes" && !QFileInfo::exists(from + "/moved.bin"),
             "the files are in the new folder");
    // Polled, since the record may change a little later than the signal arrives.
    c.expect(QTest::qWaitFor([&] { return f.engine->record(id).destination.path == targetFolder; }, 5000),
             "the record names the new folder");
    c.expect(recorder.count("moveFinished") == 1, "a move is answered once");
    // The ids come as doubles, so the id is converted for the search. Whole numbers up to 2^53
    // convert without loss.
    const QList<double> failed = mover.pendingDownloadsIdsWithFailedMove();
    c.expect(!failed.contains(double(id)), "a move that succeeded is not listed as failed");

    // Nothing on disk yet: only the record moves, and that is answered too.
    AbstractDownloadFileInfo later;
    // Has neither the created flag nor a file on disk, so there is nothing for the mover to carry
    // over.
    later.path = QStringLiteral("later.bin");
    later.size = 10;
    const qint64 empty = f.engine->addDownload({later});
    recorder.clear();
    mover.moveFiles(empty, targetFolder);
    if (!c.expect(recorder.waitFor("moveFinished"), "a move of a download without files on disk is answered"))
        return c.result();
    f.engine->settle();
    checkAnswers(c, recorder, "moveFinished", empty);
    c.expect(recorder.count("moveFinished") == 1 && !lastError(recorder, "moveFinished").isError(),
             "a move without files on disk succeeds, answered once");
    c.expect(QTest::qWaitFor([&] { return f.engine->record(empty).destination.path == targetFolder; }, 5000),
             "the record of a download without files names the new folder");
    return c.result();
}

// Compares digests with those Qt computes from the same bytes, for two algorithms, and then asks
// for a file that the download does not have.
QString checkUiDownloadFileCryptographicHashContract(UiContractFixture<AbstractUiDownloadFileCryptographicHash> f)
{
    ContractCheck c;
    AbstractUiDownloadFileCryptographicHash& hash = *f.object;
    UiResultSignalsRecorder recorder(&hash);
    QByteArray data;
    // The term i * 7 alone would repeat every 256 bytes. Adding i / 251 shifts the pattern by one
    // every 251 bytes, so blocks read twice, skipped or swapped would change the digest. For
    // example i = 1 gives 7, and i = 251 gives 1757 + 1 = 1758, which is 222 after the mask.
    for (int i = 0; i < 300000; ++i)
        data.append(char((i * 7 + i / 251) & 0xFF));
    const qint64 id = addDownloadWithFiles(*f.engine, {{"hashed.bin", data}});
    if (!c.expect(id != -1, "the download's files are written"))
        return c.result();

    // Pairs the interface's algorithm with Qt's, so the expected digest is computed independently
    // of the object under test.
    const std::pair<AbstractDownloadsUi::CryptographicHashAlgorithm, QCryptographicHash::Algorithm> algorithms[] = {
        {AbstractDownloadsUi::Sha256, QCryptographicHash::Sha256}, {AbstractDownloadsUi::Md5, QCryptographicHash::Md5}};
    for (const auto& [uiAlgorithm, qtAlgorithm] : algorithms) {
        recorder.clear();
        hash.calculate(id, 0, uiAlgorithm);
        if (!c.expect(recorder.waitFor("finished"), "a digest is answered"))
            return c.result();
        f.engine->settle();
        checkAnswers(c, recorder, "finished", id);
        // The arguments are in order the download id, the file index, the digest and the error.
        const QVariantList answer = recorder.named("finished").last().arguments;
        c.expect(answer.value(1).toInt() == 0, "the answer carries its file index");
        c.expect(!answer.value(3).value<AbstractError>().isError(), "a digest that succeeds ends with code 0");
        // toHex() writes lower-case digits and the comparison is exact, so an upper-case digest
        // would fail.
        c.expect(answer.value(2).toString() == QString::fromLatin1(QCryptographicHash::hash(data, qtAlgorithm).toHex()),
                 "the digest is the file's, in lower-case hex");
    }

    recorder.clear();
    // The download has one file, at index 0. The request for index 5 must still be answered, with
    // that index and some error; which error is left open.
    hash.calculate(id, 5, AbstractDownloadsUi::Sha256);
    if (!c.expect(recorder.waitFor("finished"), "a digest of a file the download lacks is answered"))
        return c.result();
    checkAnswers(c, recorder, "finished", id);
    const QVariantList answer = recorder.named("finished").last().arguments;
    c.expect(answer.value(1).toInt() == 5 && answer.value(3).value<AbstractError>().isError(),
             "a file the download lacks fails, with its index");
    return c.result();
}

// Tries names that must be refused and then a good one. The refused ones come first because they
// rely on old.bin being in place.
QString checkUiRenameDownloadsFilesManagerContract(UiContractFixture<AbstractUiRenameDownloadsFilesManager> f)
{
    ContractCheck c;
    AbstractUiRenameDownloadsFilesManager& renamer = *f.object;
    UiResultSignalsRecorder recorder(&renamer);
    const qint64 id = addDownloadWithFiles(*f.engine, {{"old.bin", "named"}});
    if (!c.expect(id != -1, "the download's files are written"))
        return c.result();
    const QString folder = f.engine->record(id).destination.path;

    // One name climbs out of the folder, one leads into a subfolder and one is empty. A new name
    // has to be a plain file name.
    for (const QString& bad : {QStringLiteral("../x"), QStringLiteral("a/b"), QString()}) {
        recorder.clear();
        renamer.renameFile(id, 0, bad);
        if (!c.expect(recorder.waitFor("finished"), "a rename to \"" + bad + "\" is answered"))
            return c.result();
        checkAnswers(c, recorder, "finished", id);
        c.expect(isInvalidParameter(lastError(recorder, "finished")),
                 "a rename to \"" + bad + "\" fails with GenericError 7");
        // Both sides are checked: the file keeps its name and content on disk, and the record
        // still lists old.bin.
        c.expect(readWhole(folder + "/old.bin") == "named" && f.engine->record(id).files.value(0).path == "old.bin",
                 "a refused rename leaves the file and the record");
    }
    // The name "../x" would land beside the download's folder: for a folder /t/d that is /t/x,
    // which is the path built here from the folder's parent.
    c.expect(!QFileInfo::exists(QFileInfo(folder).path() + "/x"), "a refused rename writes nothing outside");

    recorder.clear();
    renamer.renameFile(id, 0, QStringLiteral("new.bin"));
    if (!c.expect(recorder.waitFor("finished"), "a rename is answered"))
        return c.result();
    f.engine->settle();
    checkAnswers(c, recorder, "finished", id);
    c.expect(!lastError(recorder, "finished").isError(), "a rename that succeeds ends with code 0");
    c.expect(readWhole(folder + "/new.bin") == "named" && !QFileInfo::exists(folder + "/old.bin"),
             "the file has its new name");
    // Read once without polling, so the record has to be up to date by the time the engine has
    // settled.
    c.expect(f.engine->record(id).files.value(0).path == "new.bin", "the record names the new file");
    return c.result();
}

// Asks about one existing folder twice and a missing path once. The folder passed in must exist,
// since the answers are judged by that.
QString checkUiFilesOpsContract(AbstractUiFilesOps& filesOps, const QString& folder)
{
    ContractCheck c;
    UiResultSignalsRecorder recorder(&filesOps);
    c.expect(!filesOps.removingFiles(), "no removal runs at first");
    c.expect(filesOps.separator() == QLatin1Char('/') || filesOps.separator() == QLatin1Char('\\'),
             "the separator is a directory separator");
    // The address of the local recorder goes into the name, which makes it unlikely that such an
    // entry exists.
    const QString missing = folder + "/missing-" + QString::number(qint64(&recorder));
    filesOps.checkIfPathExists(folder);
    filesOps.checkIfPathExists(missing);
    // Repeats the first question, to catch an implementation that merges equal questions into one
    // answer.
    filesOps.checkIfPathExists(folder);
    if (!c.expect(recorder.waitFor("pathExistsResult", 3), "every path question is answered"))
        return c.result();
    int existing = 0;
    // Answers are matched by the path they carry and not by position, so they may come in a
    // different order from the questions.
    for (const auto& answer : recorder.named("pathExistsResult")) {
        const QString path = answer.arguments.value(0).toString();
        const bool exists = answer.arguments.value(1).toBool();
        c.expect(path == folder || path == missing, "an answer carries the path asked about");
        c.expect(exists == (path == folder), "an answer says whether its path exists");
        existing += path == folder ? 1 : 0;
        c.expect(answer.inRecorderThread, "answers come in the object's thread");
    }
    // Of three answers two must be for the folder, which leaves one for the missing path.
    c.expect(existing == 2, "two questions for one path get two answers");
    c.expect(recorder.count("removingFilesChanged") == 0, "path questions remove nothing");
    return c.result();
}

// Checks the storage list first and the questions answered by signals after it. The folder passed
// in must exist and be writable.
QString checkUiStoragesManagerContract(AbstractUiStoragesManager& storages, const QString& writableFolder)
{
    ContractCheck c;
    UiResultSignalsRecorder recorder(&storages);
    const int count = storages.storagesCount();
    c.expect(count >= 0 && storages.storagesInfos().size() == count, "the count is that of the storage records");
    // Valid positions end at count - 1. The unique pointer takes over the result, so an item
    // returned against the rule would still be deleted.
    c.expect(!std::unique_ptr<AbstractUiStorageInfo>(storages.storageInfo(count)), "storageInfo(count) is null");
    c.expect(!std::unique_ptr<AbstractUiStorageInfo>(storages.storageInfo(-1)), "storageInfo(-1) is null");
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<AbstractUiStorageInfo> info(storages.storageInfo(i));
        // The caller owns each item, so it must have no parent that would delete it a second time.
        // Its path must match the record at the same position.
        c.expect(info && !info->parent() && info->path() == storages.storagesInfos().at(i).path,
                 "storageInfo makes a new parentless copy of its record");
    }

    // Answers about other paths are passed over in the search below, and the number of free bytes
    // itself is not judged.
    storages.queryBytesAvailable(writableFolder);
    const auto answered = [&] {
        for (const auto& e : recorder.named("bytesAvailableResult")) {
            if (e.arguments.value(0).toString() == writableFolder)
                return true;
        }
        return false;
    };
    c.expect(QTest::qWaitFor(answered, 10000), "free space is answered with the path asked about");

    // Taken before the question and compared after it. A probe file, or the folder "to" left
    // behind by a trial creation, would make the listings differ.
    const QStringList before = entriesOf(writableFolder);
    // Two levels are missing, so the answer has to come from the nearest folder that exists,
    // writableFolder.
    const QString toMake = writableFolder + "/to/make";
    storages.queryIfHasWriteAccess(toMake);
    storages.isValidAbsoluteFilePath(QStringLiteral("relative/dir"));
    storages.isValidAbsoluteFilePath(toMake);
    // Waits for both signals, because the first() and at(1) reads below need the answers to be
    // there.
    if (!c.expect(recorder.waitFor("hasWriteAccessResult") && recorder.waitFor("isValidAbsoluteFilePathResult", 2),
                  "write access and path validity are answered"))
        return c.result();
    const QVariantList access = recorder.named("hasWriteAccessResult").first().arguments;
    c.expect(access.value(0).toString() == toMake && access.value(1).toBool(),
             "a folder to be made under a writable one has write access, answered with its path");
    c.expect(entriesOf(writableFolder) == before, "the write-access question leaves nothing behind");
    const auto validity = recorder.named("isValidAbsoluteFilePathResult");
    // Compared by position, so the two validity answers must come in the order of the questions.
    // The whole argument list is compared, which also rules out a cleaned-up path.
    c.expect(validity.at(0).arguments == QVariantList{QStringLiteral("relative/dir"), false},
             "a relative folder is not a valid absolute path, answered with the path as given");
    c.expect(validity.at(1).arguments == QVariantList{toMake, true}, "an absolute folder to be made is valid");
    return c.result();
}

// Follows one schedule from absent over set and replaced to removed. The changes may take effect
// later, so each one is awaited for up to 20 seconds before it is judged.
QString checkUiDownloadsSchedulerContract(UiContractFixture<AbstractUiDownloadsScheduler> f)
{
    ContractCheck c;
    AbstractUiDownloadsScheduler& scheduler = *f.object;
    const qint64 id = f.engine->addDownload({});
    c.expect(!scheduler.isScheduled(id) && scheduler.days(id) == 0 && scheduler.fromTime(id) == 0 &&
                 scheduler.toTime(id) == 0,
             "a download without schedule reads 0 and is not scheduled");
    // Windows closed all through the check (days two to four from today; bit 0
    // is Monday): in an open one a real engine runs the small download, and a
    // finished download's schedule goes.
    const int today = QDate::currentDate().dayOfWeek() - 1;
    // The remainder wraps into the next week. On a Saturday today is 5, so two days ahead gives 7
    // % 7 = 0, Monday with bit value 1, and four days ahead gives 2, Wednesday with bit value 4.
    // firstDays is then 5.
    const auto dayBit = [today](int daysAhead) { return 1 << ((today + daysAhead) % 7); };
    const int firstDays = dayBit(2) | dayBit(4);
    // Shares one day with the first mask and differs in the other, so days() can tell a replaced
    // schedule from the old one and from both merged.
    const int secondDays = dayBit(2) | dayBit(3);
    // Times are minutes from midnight: 8 * 60 is 480, and 23 * 60 + 59 is 1439, the last minute of
    // a day.
    scheduler.setSchedule(id, firstDays, 8 * 60, 23 * 60 + 59);
    c.expect(QTest::qWaitFor([&] { return scheduler.isScheduled(id); }, 20000), "a set schedule is there");
    c.expect(scheduler.days(id) == firstDays && scheduler.fromTime(id) == 8 * 60 &&
                 scheduler.toTime(id) == 23 * 60 + 59,
             "a schedule reads back its days, from and to");
    // The start, 1320, is greater than the end, 360, so the window runs from 22:00 to 06:00 the
    // next morning. For the later day it ends on the fourth day from today, which still keeps it
    // clear of the check itself.
    scheduler.setSchedule(id, secondDays, 22 * 60, 6 * 60);
    c.expect(QTest::qWaitFor([&] { return scheduler.days(id) == secondDays; }, 20000) &&
                 scheduler.fromTime(id) == 22 * 60 && scheduler.toTime(id) == 6 * 60,
             "a new schedule replaces the old one, a window past midnight too");
    scheduler.removeSchedule(id);
    // After removal the days read 0 again, as for a download that had no schedule at the start.
    c.expect(QTest::qWaitFor([&] { return !scheduler.isScheduled(id); }, 20000) && scheduler.days(id) == 0,
             "a removed schedule is gone");
    return c.result();
}
