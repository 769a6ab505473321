/*
 * Plans and runs the file operations of a download against a real temporary folder and checks what
 * lands on disk. A plan comes from the static calc functions of Ops, which turn a download record
 * into a list of operations. An Ops object carries the list out, and the outcome is applied to the
 * record once its finished signal reports no error. Run joins these steps and holds the signal
 * spies that the tests read. The destination folder and the shared record are reset before each
 * test, and tests that need a certain kernel or file system feature skip where it is absent.
 */
#include "inet/qt/download/abstractdownloadfilenames.h"
#include "inet/qt/download/abstractdownloadfileops.h"
#include "inet/qt/download/qtdownloadfilesystem.h"
#include "fs/qt/qtfileflushes.h"
#include "fs/qt/qtfilewriteout.h"
#include "fs/qt/qtuserfilemode.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <memory>
#include <unistd.h>
#include <vector>

using Ops = AbstractDownloadFileOps;
using F = AbstractDownloadFileInfo;

namespace {

// st_blocks counts units of 512 bytes whatever the file system's own block size, and holes add
// nothing to it. A sparse file therefore gives less than its size, while 8 MiB of reserved blocks
// give at least 16384 units. A failed stat gives -1, which a check for "at least this size" cannot
// mistake for success.
qint64 allocatedBytes(const QString& path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_blocks) * 512 : -1;
}

// The file's pages that the kernel holds dirty, read from /proc/self/pagemap and /proc/kpageflags;
// -1 where it does not tell (no page frames without root, a file system without writeback).
int dirtyPages(const QString& path)
{
    // Bit 63 and the low 55 bits belong to an entry of pagemap, the dirty bit to an entry of
    // kpageflags; the two files have different layouts.
    constexpr quint64 Present = quint64(1) << 63;
    constexpr quint64 FrameBits = (quint64(1) << 55) - 1;
    constexpr quint64 Dirty = quint64(1) << 4;
    struct statfs fs = {};
    if (::statfs(QFile::encodeName(path).constData(), &fs) != 0 || fs.f_type == TMPFS_MAGIC)
        return -1;
    // All three descriptors are checked together below. If one does not open, or the file is empty
    // and so cannot be mapped, the result stays -1 and the loop at the end closes those that did
    // open.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    const int map = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    const int flags = ::open("/proc/kpageflags", O_RDONLY | O_CLOEXEC);
    struct stat st = {};
    int dirty = -1;
    if (fd >= 0 && map >= 0 && flags >= 0 && ::fstat(fd, &st) == 0 && st.st_size > 0) {
        const long page = ::sysconf(_SC_PAGESIZE);
        // The mapping shows the page cache's own pages, so the frames found through it are those
        // that writes to the file made dirty. The volatile pointer keeps the compiler from
        // dropping the read in the loop, whose value nobody uses but which brings the page into
        // this process's page table.
        auto* bytes = static_cast<volatile const char*>(::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_SHARED, fd, 0));
        if (bytes != MAP_FAILED) {
            dirty = 0;
            for (off_t at = 0; at < st.st_size && dirty >= 0; at += page) {
                (void)bytes[at]; // a read maps the cached page and dirties nothing
                quint64 entry = 0;
                // pagemap holds one 8-byte entry per virtual page, so the offset is the page
                // number times 8. With pages of 4096 bytes, address 0x10000 is page 16 and its
                // entry starts at byte 128.
                const off_t slot = off_t((quintptr(bytes) + quintptr(at)) / quintptr(page) * sizeof(entry));
                // Without the privilege to see frames, the kernel still marks a page as present
                // but gives frame number zero. That has to count as "no answer"; otherwise the
                // flags of frame 0 would be read in place of the page's own.
                if (::pread(map, &entry, sizeof(entry), slot) != sizeof(entry) || !(entry & Present) ||
                    !(entry & FrameBits)) {
                    dirty = -1;
                    break;
                }
                quint64 pageFlags = 0;
                // kpageflags is indexed by frame number, again 8 bytes each. A short read sets -1,
                // which also ends the loop through its condition, so the unmapping below still
                // runs.
                if (::pread(flags, &pageFlags, sizeof(pageFlags), off_t((entry & FrameBits) * sizeof(pageFlags))) !=
                    sizeof(pageFlags))
                    dirty = -1;
                else if (pageFlags & Dirty)
                    ++dirty;
            }
            ::munmap(const_cast<char*>(bytes), size_t(st.st_size));
        }
    }
    for (int open : {fd, map, flags})
        if (open >= 0)
            ::close(open);
    return dirty;
}

// Whether the folder is on ext4 or XFS and they reserve blocks on request.
bool reservesBlocks(const QString& folder)
{
    struct statfs fs = {};
    // ext2 and ext3 share ext4's magic number, so the type alone does not settle the question; the
    // fallocate call below does.
    if (::statfs(QFile::encodeName(folder).constData(), &fs) != 0 ||
        (fs.f_type != EXT4_SUPER_MAGIC && fs.f_type != XFS_SUPER_MAGIC))
        return false;
    // The probe calls fallocate itself, which reports an error where the file system cannot
    // reserve, while posix_fallocate may fall back to writing. The probe file is removed whether
    // or not the call worked, so the folder is left as it was found.
    const QByteArray probe = QFile::encodeName(folder + "/.probe");
    const int fd = ::open(probe.constData(), O_RDWR | O_CREAT, 0600);
    const bool ok = fd >= 0 && ::fallocate(fd, 0, 0, 4096) == 0;
    if (fd >= 0)
        ::close(fd);
    ::unlink(probe.constData());
    return ok;
}

// Sets just the partial suffix, which makes plans use a temporary name until a file is whole.
// Other fields keep their defaults, and tests that need more change the returned copy.
AbstractDownloadSettings settings()
{
    AbstractDownloadSettings s;
    s.partialDownloadFileSuffix = "vltdownload";
    return s;
}

// Builds a record with one section covering the whole file, so done alone decides whether it is
// complete: size 10 with done 10 is whole, with done 5 it is partial. With flags left at 0 the
// file counts as not yet created, and a plan for a folder will create it.
AbstractDownloadFileInfo fileRecord(const QString& path, qint64 size, qint64 done, int flags = 0)
{
    F f;
    f.path = path;
    f.size = size;
    f.flags = flags;
    f.sections.append({0, size, done});
    return f;
}

// One Ops object with a spy on each signal the tests read. The spies connect to the object in
// their initializers, so it must stay declared before them; members are built in the order of
// declaration and destroyed in reverse.
struct Run
{
    Ops object;
    QSignalSpy finished{&object, &Ops::performInitializeOpsFinished};
    QSignalSpy asked{&object, &Ops::fileExistsActionRequired};
    QSignalSpy applied{&object, &Ops::fileExistsActionApplied};

    explicit Run(AbstractDownloadExistingFileReaction reaction = DefrRename, bool truncate = true)
    {
        object.setExistingFileReaction(reaction);
        object.setTruncateFilesWhenCreating(truncate);
    }
    // Performs the record's plan and, when it ends without error, applies it.
    void perform(AbstractDownloadPersistentInfo& info, bool preallocate = true)
    {
        // The plan is made from the record as it stands now, so a second call on the same record
        // starts from the names and flags that the first one applied.
        object.performInitializeOps(info.destination.path, Ops::calcFilesInitOps(settings(), info, preallocate));
        applyIfDone(info);
    }
    // Waits only while there is neither an end nor a question. A pending question needs an answer
    // from the test, so waiting for the end would just use up the ten seconds. Without a finished
    // signal, or after an error, the record is left untouched.
    void applyIfDone(AbstractDownloadPersistentInfo& info)
    {
        // A whole file's move ends from the event loop, after its flushes.
        if (finished.isEmpty() && asked.isEmpty())
            finished.wait(10000);
        if (finished.isEmpty())
            return;
        // The operations are taken from the signal and not from the plan handed in, because names
        // can change during the run: a move to "name.ext" may end at "name (1).ext", and the
        // record must hold the latter.
        const auto args = finished.last();
        if (error().code == 0)
            Ops::applyFilesInitOpsFinished(args[1].value<Ops::Operations>(), args[2].toInt(), info);
    }
    // Needs at least one finished signal, since last() may not be called on an empty list. With
    // several, it gives the latest.
    AbstractError error() const { return finished.last()[3].value<AbstractError>(); }
};

} // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data fills the table of
// rows for the slot named before the ending. init is the exception: it runs ahead of each test and
// each row.
class TestDownloadFileOps : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;
    // Shared by the tests and changed by them as operations are applied, so its state holds just
    // from one init to the next.
    AbstractDownloadPersistentInfo m_info;

    QString dst() const { return m_tmp.path() + "/dl"; }
    QString at(const QString& name) const { return dst() + "/" + name; }

private slots:
    void init()
    {
        // Clears the destination folder alone. Whatever a test writes beside it, directly in the
        // temporary folder, survives until that test removes it.
        QDir(dst()).removeRecursively();
        QVERIFY(QDir().mkpath(dst()));
        m_info = {};
        m_info.destination = {DdtFolder, dst(), {}};
    }

    // Follows one file through both stages: created at full size under the temporary name, then,
    // once its section is done, moved to its final name by a second plan from the same record.
    void partialFileThenFinalName()
    {
        m_info.files = {fileRecord("name.ext", 10, 0)};
        const auto plan = Ops::calcFilesInitOps(settings(), m_info, true);
        QCOMPARE(plan.size(), 1);
        QCOMPARE(plan[0].type, int(Ops::Create));
        QCOMPARE(plan[0].targetName, QString("name.ext.vltdownload"));
        // The operation carries both names because performInitializeOps gets no record: a clash
        // over "name.ext" must be noticed while "name.ext.vltdownload" is the file being made.
        QCOMPARE(plan[0].finalName, QString("name.ext"));

        Run create;
        create.perform(m_info);
        QCOMPARE(create.error().code, 0);
        QCOMPARE(QFileInfo(at("name.ext.vltdownload")).size(), 10); // pre-sized
        QCOMPARE(m_info.files[0].tmpPath, QString("name.ext.vltdownload"));
        QVERIFY(m_info.files[0].isCreated());

        // Complete now; meanwhile someone has taken the final name.
        m_info.files[0].sections[0].done = 10;
        // A time far in the past, so the check at the end can succeed only if the move has set it
        // on the file.
        m_info.files[0].lastModified = QDateTime::fromSecsSinceEpoch(1500000000);
        writeFile(at("name.ext"), "other");
        auto s = settings();
        s.takeLastModifiedDateFromServer = true;
        // perform() would plan with the plain settings(), so this plan, which also takes over the
        // server's time, is passed in by hand. Run's default reaction is to rename, hence the
        // number in the final name and the other file left alone.
        Run move;
        move.object.performInitializeOps(dst(), Ops::calcFilesInitOps(s, m_info, true));
        move.applyIfDone(m_info);
        QCOMPARE(move.error().code, 0);
        QCOMPARE(m_info.files[0].path, QString("name (1).ext"));
        QVERIFY(m_info.files[0].tmpPath.isEmpty());
        QCOMPARE(readFile(at("name.ext")), QByteArray("other"));
        QVERIFY(!QFile::exists(at("name.ext.vltdownload")));
        QCOMPARE(QFileInfo(at("name (1).ext")).lastModified().toSecsSinceEpoch(), 1500000000);

        // Nothing left to do: an empty plan, as for a destination in memory.
        QVERIFY(Ops::calcFilesInitOps(settings(), m_info, true).isEmpty());
        // With flags back at 0 the file would be created if the destination were a folder; in
        // memory the plan stays empty even so.
        m_info.destination.type = DdtMemory;
        m_info.files[0].flags = 0;
        QVERIFY(Ops::calcFilesInitOps(settings(), m_info, true).isEmpty());
    }

    // A whole file reaches the disk before its final name, and its folder after
    // it; files of several downloads ending together share their flushes.
    void wholeFilesAreFlushedAroundTheirFinalName_data()
    {
        QTest::addColumn<int>("downloads");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<bool>("sourceGone");
        QTest::addColumn<int>("dataFlushes");
        QTest::addColumn<int>("fileSystemFlushes");
        QTest::addColumn<int>("folderFlushes");
        QTest::newRow("one whole file") << 1 << true << false << 1 << 0 << 1;
        // Flushing each file by itself would give eight data flushes. Together they need one flush
        // of the file system, and one of the folder they share, so the row expects 0, 1 and 1.
        QTest::newRow("eight at once: one syncfs") << 8 << true << false << 0 << 1 << 1;
        // This file is moved as well, but it is incomplete, and a move alone causes no flush.
        QTest::newRow("a partial file to the unwanted folder") << 1 << false << false << 0 << 0 << 0;
        QTest::newRow("the file gone before its flush") << 1 << true << true << 0 << 0 << 0;
    }
    void wholeFilesAreFlushedAroundTheirFinalName()
    {
        QFETCH(int, downloads);
        QFETCH(bool, complete);
        QFETCH(bool, sourceGone);
        // A Run holds a QObject and its spies, which can be neither copied nor moved. The vector
        // therefore stores pointers and may grow freely.
        std::vector<std::unique_ptr<Run>> runs;
        QList<AbstractDownloadPersistentInfo> infos;
        for (int i = 0; i < downloads; ++i) {
            AbstractDownloadPersistentInfo info = m_info;
            const QString name = QStringLiteral("f%1.bin").arg(i);
            writeFile(at(name + ".vltdownload"), "0123456789");
            info.files = {fileRecord(name, 10, complete ? 10 : 5, F::FileCreated)};
            info.files[0].tmpPath = name + ".vltdownload";
            // Priority 0 gives the partial file a reason to move, to the unwanted folder; with its
            // temporary name already in place the plan would otherwise have nothing to do.
            if (!complete)
                info.files[0].priority = 0;
            infos.append(info);
        }
        // The counters keep running from earlier rows and tests, so only the difference between
        // the two readings belongs to this row.
        const QtFileFlushes::Counts before = QtFileFlushes::counts();
        // All runs are started before any is waited for. If each were finished in turn, the event
        // loop would run in between, the files would not end together, and the row with eight
        // could not expect a shared flush.
        for (int i = 0; i < downloads; ++i) {
            runs.push_back(std::make_unique<Run>());
            runs.back()->object.performInitializeOps(dst(), Ops::calcFilesInitOps(settings(), infos[i], true));
        }
        // The run has been started but the event loop has not turned yet, so the file disappears
        // between the start and its flush.
        if (sourceGone)
            QVERIFY(QFile::remove(at("f0.bin.vltdownload")));
        for (int i = 0; i < downloads; ++i)
            runs[i]->applyIfDone(infos[i]);
        const QtFileFlushes::Counts after = QtFileFlushes::counts();
        QFETCH(int, dataFlushes);
        QFETCH(int, fileSystemFlushes);
        QFETCH(int, folderFlushes);
        QCOMPARE(int(after.data - before.data), dataFlushes);
        QCOMPARE(int(after.fileSystems - before.fileSystems), fileSystemFlushes);
        QCOMPARE(int(after.folders - before.folders), folderFlushes);
        for (int i = 0; i < downloads; ++i) {
            QCOMPARE(runs[i]->finished.size(), 1);
            // The failed flush must stop the rename: there is an error, no file under the final
            // name, and the record still holds the temporary name because applyIfDone does not
            // apply a failed run.
            if (sourceGone) {
                QVERIFY(runs[i]->error().code != 0);
                QVERIFY(!QFile::exists(at("f0.bin")));
                QCOMPARE(infos[i].files[0].tmpPath, QString("f0.bin.vltdownload"));
                continue;
            }
            QCOMPARE(runs[i]->error().code, 0);
            if (complete)
                QCOMPARE(readFile(at(infos[i].files[0].path)), QByteArray("0123456789"));
        }
    }

    // Without a partial suffix nothing is renamed: the whole file and its
    // folder are flushed all the same, a partial one is left alone.
    void wholeFileUnderItsFinalNameIsFlushedInPlace()
    {
        AbstractDownloadSettings plain;
        writeFile(at("whole.bin"), "0123456789");
        writeFile(at("partial.bin"), "01234");
        m_info.files = {fileRecord("whole.bin", 10, 10, F::FileCreated), fileRecord("partial.bin", 10, 5, F::FileCreated)};
        QVERIFY(Ops::calcFilesInitOps(plain, m_info, true).isEmpty());
        // The list has one entry per file, with None keeping the partial file's place so that
        // positions still match the record. When no file needs a flush here, the list is empty
        // altogether, as the check with partialName shows.
        const Ops::Operations ops = Ops::calcFlushWholeFilesOps(plain, m_info);
        QCOMPARE(ops.size(), 2);
        QCOMPARE(ops[0].type, int(Ops::Flush));
        QCOMPARE(ops[1].type, int(Ops::None));
        AbstractDownloadPersistentInfo partialName = m_info;
        partialName.files[0].tmpPath = "whole.bin.vltdownload";
        QVERIFY(Ops::calcFlushWholeFilesOps(settings(), partialName).isEmpty()); // its move flushes it

        const QtFileFlushes::Counts before = QtFileFlushes::counts();
        Run run;
        run.object.performInitializeOps(dst(), ops);
        // Taken before the result is applied, to show that a flush changes nothing in the record.
        const AbstractDownloadPersistentInfo kept = m_info;
        run.applyIfDone(m_info);
        QCOMPARE(run.error().code, 0);
        QCOMPARE(QtFileFlushes::counts().data - before.data, 1u);
        QCOMPARE(QtFileFlushes::counts().folders - before.folders, 1u);
        QVERIFY(m_info == kept);
        QCOMPARE(readFile(at("whole.bin")), QByteArray("0123456789"));
    }

    // A write-out started in the caller or in another thread's event loop leaves none of the file's
    // pages dirty; a missing file starts nothing.
    void writeOutLeavesNoPageDirty()
    {
        QThread other;
        other.start();
        // The check macros and QSKIP return from the method at once. The guard stops the thread on
        // each of these ways out, and being declared after the thread it runs before the thread's
        // destructor, which must not meet a running thread.
        const auto stop = qScopeGuard([&] {
            other.quit();
            other.wait();
        });
        for (QThread* thread : {static_cast<QThread*>(nullptr), &other}) {
            const QString path = at(thread ? "other.bin" : "here.bin");
            // 4 MiB make 1024 pages of 4096 bytes, written just before the count so that the
            // kernel has had little time to write them back by itself.
            writeFile(path, QByteArray(4 << 20, 'w'));
            const int before = dirtyPages(path);
            if (before < 0)
                QSKIP("the kernel does not tell this process its pages' flags");
            // If no page were dirty beforehand, finding none afterwards would prove nothing about
            // the write-out.
            QVERIFY2(before > 0, "the kernel wrote the pages back before the test looked");
            const quint64 started = QtFileWriteOut::count();
            QtFileWriteOut::startIn(thread, path);
            // The counter going up by one marks this write-out as over; looking at the pages
            // earlier could still find some dirty.
            QVERIFY(QTest::qWaitFor([&] { return QtFileWriteOut::count() == started + 1; }, 10000));
            QCOMPARE(dirtyPages(path), 0);
            QCOMPARE(readFile(path), QByteArray(4 << 20, 'w'));
        }
        const quint64 started = QtFileWriteOut::count();
        QVERIFY(!QtFileWriteOut::start(at("missing.bin")));
        QCOMPARE(QtFileWriteOut::count(), started);
    }

    void existingFileQuestion_data()
    {
        QTest::addColumn<int>("action");
        QTest::newRow("rename") << int(DfeaRename);
        QTest::newRow("overwrite") << int(DfeaOverwrite);
        QTest::newRow("abort") << int(DfeaAbort);
    }

    // With DefrAsk the run stops at the clash and stays open until the question is answered. Each
    // answer then ends it in its own way: rename keeps the old file, overwrite removes it, and
    // abort ends the run with an error before any operation is done.
    void existingFileQuestion()
    {
        QFETCH(int, action);
        writeFile(at("name.ext"), "old");
        m_info.files = {fileRecord("name.ext", 10, 0)};
        Run run(DefrAsk);
        run.perform(m_info);
        QCOMPARE(run.asked.size(), 1);
        QCOMPARE(run.asked[0][0].toInt(), 0);
        QCOMPARE(run.asked[0][1].toStringList(), QStringList{at("name.ext")});
        QVERIFY(run.finished.isEmpty());

        // An answer must carry the index from the question. Index 1 is ignored while 0 is pending,
        // so the abort has no effect and the run goes on waiting.
        run.object.fileExistsAction(1, DfeaAbort); // not the file asked about
        QVERIFY(run.finished.isEmpty());

        run.object.fileExistsAction(0, AbstractDownloadFileExistsAction(action));
        // The question is still in the spy, so applyIfDone does not wait here; the creation has to
        // be finished by the time fileExistsAction returns.
        run.applyIfDone(m_info);
        QCOMPARE(run.applied.size(), 1);
        // This error tells whether the answer was accepted, apart from how the run ended: an abort
        // gives 0 here and 4 in the finished signal.
        QCOMPARE(run.applied[0][2].value<AbstractError>().code, 0);
        QCOMPARE(run.finished.size(), 1);
        switch (action) {
        case DfeaRename:
            // The temporary name is free, so it gets no number. The clash over the final name is
            // settled when the file is moved there, as partialFileThenFinalName shows.
            QCOMPARE(run.error().code, 0);
            QCOMPARE(readFile(at("name.ext")), QByteArray("old"));
            QCOMPARE(m_info.files[0].tmpPath, QString("name.ext.vltdownload"));
            break;
        case DfeaOverwrite:
            QCOMPARE(run.error().code, 0);
            QVERIFY(!QFile::exists(at("name.ext")));
            QCOMPARE(QFileInfo(at("name.ext.vltdownload")).size(), 10);
            break;
        case DfeaAbort:
            QCOMPARE(run.error().code, 4);
            QCOMPARE(run.error().category, std::string("GenericError"));
            QCOMPARE(run.finished[0][2].toInt(), 0);
            QVERIFY(!QFile::exists(at("name.ext.vltdownload")));
            break;
        }
    }

    // The existing file is taken over as the partial file: it leaves its final name and turns up
    // under the temporary one. Preallocation is off, so exactly the three bytes of "old" are
    // expected, with no padding up to 10.
    void overwriteWithoutTruncationKeepsContent()
    {
        writeFile(at("name.ext"), "old");
        m_info.files = {fileRecord("name.ext", 10, 0)};
        Run run(DefrOverwrite, false);
        run.perform(m_info, false);
        QCOMPARE(run.error().code, 0);
        QVERIFY(!QFile::exists(at("name.ext")));
        QCOMPARE(readFile(at("name.ext.vltdownload")), QByteArray("old"));
    }

    // Priority 0 moves a file into a hidden folder below the first folder of its path, so
    // "Folder/sub/a.bin" goes to "Folder/.unwanted/sub/a.bin", and a raised priority brings it
    // back. The file is whole, so no partial suffix is added on either way. The subfolder emptied
    // by each move is removed.
    void unwantedFolderThereAndBack()
    {
        writeFile(at("Folder/sub/a.bin"), "data");
        m_info.files = {fileRecord("Folder/sub/a.bin", 4, 4, F::FileCreated)};
        m_info.files[0].priority = 0;
        Run away;
        away.perform(m_info);
        QCOMPARE(away.error().code, 0);
        QCOMPARE(m_info.files[0].tmpPath, QString("Folder/.unwanted/sub/a.bin"));
        QCOMPARE(readFile(at("Folder/.unwanted/sub/a.bin")), QByteArray("data"));
        QVERIFY(!QDir(at("Folder/sub")).exists());

        m_info.files[0].priority = 10;
        Run back;
        back.perform(m_info);
        QCOMPARE(back.error().code, 0);
        QCOMPARE(m_info.files[0].path, QString("Folder/sub/a.bin"));
        QVERIFY(m_info.files[0].tmpPath.isEmpty());
        QCOMPARE(readFile(at("Folder/sub/a.bin")), QByteArray("data"));
        QVERIFY(!QDir(at("Folder/.unwanted/sub")).exists());
        QVERIFY(QDir(at("Folder/.unwanted")).exists()); // only the folder left, not its parents
    }

    void longNameIsCutBeforeFirstDot()
    {
        // 240 letters plus ".bin" plus the 12 characters of ".vltdownload" make 256. The expected
        // name keeps 232 letters, 232 + 4 + 12 = 248, which is MaxFileNameLength; only the part
        // before the first dot gives way, so extension and suffix survive.
        const QString name = QString(240, 'a') + ".bin";
        m_info.files = {fileRecord(name, 1, 0)};
        const auto plan = Ops::calcFilesInitOps(settings(), m_info, false);
        QCOMPARE(plan[0].targetName, QString(232, 'a') + ".bin.vltdownload");
        QCOMPARE(plan[0].targetName.size(), AbstractDownloadFileNames::MaxFileNameLength);
        Run run;
        run.perform(m_info, false);
        QCOMPARE(run.error().code, 0);
        QVERIFY(QFile::exists(at(plan[0].targetName)));
    }

    void longNameInAnotherScriptIsCutByBytes()
    {
        // 200 Cyrillic letters are 400 UTF-8 bytes: too long for Linux although
        // below the limit in characters.
        const QString name = QString(200, QChar(0x0436)) + ".bin";
        m_info.files = {fileRecord(name, 1, 0)};
        const auto plan = Ops::calcFilesInitOps(settings(), m_info, false);
        const QString target = plan[0].targetName;
        // At most and not equal, because a letter takes two bytes here and cannot be split.
        // Extension and suffix use 16 bytes of the limit, and the cut letters must fit into the
        // rest.
        QVERIFY(target.toUtf8().size() <= AbstractDownloadFileNames::MaxFileNameLength);
        QVERIFY(target.endsWith(".bin.vltdownload"));
        QVERIFY(target.startsWith(QChar(0x0436)));
        Run run;
        run.perform(m_info, false);
        QCOMPARE(run.error().code, 0);
        QVERIFY(QFile::exists(at(target)));
    }

    // The rule looks at the parts of a path and not at where it would end. A part that is exactly
    // ".." is refused even in "a/../b", while "..a", "b..c" and "..." are ordinary names. Slash
    // and backslash both separate parts, and a leading one makes the path absolute.
    void relativePathsStayBelowTheFolder_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("safe");
        QTest::newRow("name") << "a.bin" << true;
        QTest::newRow("nested") << "sub/a.bin" << true;
        QTest::newRow("dots in names") << "..a/b..c/.../x." << true;
        QTest::newRow("dot part") << "./a" << true;
        QTest::newRow("parent first") << "../a" << false;
        QTest::newRow("parent only") << ".." << false;
        QTest::newRow("parent last") << "sub/.." << false;
        QTest::newRow("parent inside") << "a/../b" << false;
        QTest::newRow("backslash parent") << "sub\\..\\x" << false;
        QTest::newRow("mixed separators") << "sub/..\\x" << false;
        QTest::newRow("absolute") << "/etc/passwd" << false;
        QTest::newRow("backslash root") << "\\x" << false;
        QTest::newRow("empty") << "" << false;
        // Joined from pieces because a plain literal would end at the NUL when converted to a
        // QString, leaving just "a".
        QTest::newRow("NUL") << QString("a") + QChar(0) + "b" << false;
    }

    void relativePathsStayBelowTheFolder()
    {
        QFETCH(QString, path);
        QFETCH(bool, safe);
        QCOMPARE(AbstractDownloadFileNames::isSafeRelativePath(path), safe);
    }

    void namesOutsideTheFolderAreRefused_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("name");
        QTest::newRow("parent") << int(Ops::Create) << "../evil.bin";
        QTest::newRow("nested parent") << int(Ops::Create) << "sub/../../evil.bin";
        QTest::newRow("backslashes") << int(Ops::Create) << "sub\\..\\..\\evil.bin";
        QTest::newRow("absolute") << int(Ops::Create) << "<abs>";
        QTest::newRow("move source") << int(Ops::Move) << "../evil.bin";
    }

    // Hands operations straight to performInitializeOps without a plan, so the names must be
    // checked there too, the source of a move as well as the target. The run ends with code 2 and
    // no operation done, before the event loop turns.
    void namesOutsideTheFolderAreRefused()
    {
        QFETCH(int, type);
        QFETCH(QString, name);
        const QString outside = m_tmp.path() + "/evil.bin";
        if (name == "<abs>")
            name = outside;
        Ops::FileInitializeOperation op;
        op.type = type;
        if (type == Ops::Move) {
            writeFile(outside, "secret");
            op.sourceName = name;
            op.targetName = "stolen.bin";
        } else {
            op.targetName = name;
        }
        Run run(DefrOverwrite);
        run.object.performInitializeOps(dst(), {op});
        QCOMPARE(run.finished.size(), 1);
        QCOMPARE(run.error().code, 2);
        QCOMPARE(run.finished[0][2].toInt(), 0);
        if (type == Ops::Move) {
            QCOMPARE(readFile(outside), QByteArray("secret"));
            QVERIFY(!QFile::exists(at("stolen.bin")));
        } else {
            QVERIFY(!QFile::exists(outside));
        }
        // This path lies beside the destination folder, where init does not reach, and a leftover
        // would fail later rows that expect it to be absent.
        QFile::remove(outside);
    }

    // One bad name refuses the whole list: nothing of it lands on disk.
    void refusedNameStopsTheWholeList()
    {
        // The good name comes first on purpose of the check: if names were tested one at a time
        // during the run, "good.bin.vltdownload" would already exist when the second is refused.
        m_info.files = {fileRecord("good.bin", 10, 0), fileRecord("../evil.bin", 10, 0)};
        Run run(DefrOverwrite);
        run.perform(m_info);
        QCOMPARE(run.finished.size(), 1);
        QCOMPARE(run.error().code, 2);
        QCOMPARE(run.finished[0][2].toInt(), 0);
        QVERIFY(QDir(dst()).isEmpty());
        QVERIFY(!QFile::exists(m_tmp.path() + "/evil.bin.vltdownload"));
        QVERIFY(!m_info.files[0].isCreated());
    }

    // A file recorded as created but missing on disk is no error. Its flags, temporary name and
    // sections are cleared, so that the next plan creates it and its 5 recorded bytes are not
    // counted as present. The file that does exist keeps its record.
    void missingFileStartsOver()
    {
        m_info.files = {fileRecord("gone.bin", 10, 5, F::FileCreated), fileRecord("here.bin", 1, 1, F::FileCreated)};
        m_info.files[0].tmpPath = "gone.bin.vltdownload";
        writeFile(at("here.bin"), "x");
        const auto plan = Ops::calcCheckFilesExistsOps(m_info);
        Run run;
        run.object.performInitializeOps(dst(), plan);
        run.applyIfDone(m_info);
        QCOMPARE(run.error().code, 0);
        QCOMPARE(m_info.files[0].flags, 0);
        QVERIFY(m_info.files[0].tmpPath.isEmpty() && m_info.files[0].sections.isEmpty());
        QVERIFY(m_info.files[1].isCreated());
    }

    void uniqueNames_data()
    {
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<QString>("expected");
        QTest::newRow("free") << QStringList{} << "report.pdf" << "report.pdf";
        QTest::newRow("first number") << QStringList{"report.pdf"} << "report.pdf" << "report (1).pdf";
        QTest::newRow("next number") << QStringList{"report.pdf", "report (1).pdf"} << "report.pdf" << "report (2).pdf";
        QTest::newRow("double extension") << QStringList{"a.tar.gz"} << "a.tar.gz" << "a (1).tar.gz";
        // A counter already in the name is carried on, from 3 to 4, and not followed by a second
        // one. The next row draws the line: 2019 is read as part of the name, so a new counter is
        // added behind it.
        QTest::newRow("counter continued") << QStringList{"report (3).pdf", "report (1).pdf", "report (2).pdf"}
                                           << "report (3).pdf" << "report (4).pdf";
        QTest::newRow("year kept") << QStringList{"Report (2019).pdf"} << "Report (2019).pdf"
                                   << "Report (2019) (1).pdf";
        // Here the number goes right before the suffix and behind ".zip", unlike "a.tar.gz", where
        // it goes before both extensions.
        QTest::newRow("partial suffix as extension") << QStringList{"a.zip.vltdownload"} << "a.zip.vltdownload"
                                                     << "a.zip (1).vltdownload";
    }

    void uniqueNames()
    {
        QFETCH(QStringList, taken);
        QFETCH(QString, wanted);
        QFETCH(QString, expected);
        for (const auto& t : taken)
            writeFile(at(t), "x");
        QCOMPARE(AbstractDownloadFileNames::uniqueFileName(at(wanted)).first, at(expected));
    }

    // Under the program's own umask 077: a new partial file gets the user's
    // mode, a taken partial name a numbered one, and the existing file stays.
    void newPartialFileTakesTheUsersModeAndAFreeName()
    {
        // The umask belongs to the whole process. Its former value is kept and put back before the
        // first check, since a failing check returns at once and would leave the changed mask to
        // later tests.
        const mode_t outer = ::umask(022);
        QtUserFileMode::restrictProcess();
        const mode_t user = QtUserFileMode::userUmask();
        writeFile(at("taken.bin.vltdownload"), "other's");
        m_info.files = {fileRecord("free.bin", 10, 0), fileRecord("taken.bin", 10, 0)};
        Run create;
        create.perform(m_info);
        ::umask(outer);
        QCOMPARE(create.error().code, 0);
        QCOMPARE(m_info.files[0].tmpPath, QString("free.bin.vltdownload"));
        QCOMPARE(m_info.files[1].tmpPath, QString("taken.bin (1).vltdownload"));
        QCOMPARE(readFile(at("taken.bin.vltdownload")), QByteArray("other's"));
        for (const auto& file : std::as_const(m_info.files)) {
            struct stat st = {};
            QVERIFY(::stat(QFile::encodeName(at(file.tmpPath)).constData(), &st) == 0);
            // The mask strips the file type bits from st_mode. With a user umask of 022 the
            // expected mode is 0666 & ~022 = 0644, although the process itself runs under the
            // stricter one.
            QCOMPARE(st.st_mode & 07777, 0666 & ~user);
            QCOMPARE(qint64(st.st_size), 10);
        }
    }

    void createFileModes()
    {
        using Fs = QtDownloadFileSystem;
        writeFile(at("busy.bin"), "keep");
        // A name that was free when chosen but has been taken since is not reused.
        QVERIFY(Fs::createFile(at("busy.bin"), 0, Fs::NewOnly).code != 0);
        QCOMPARE(readFile(at("busy.bin")), QByteArray("keep"));
        // Size 0 asks for no sizing, so the four bytes stay and the file is not cut to nothing.
        QCOMPARE(Fs::createFile(at("busy.bin"), 0, Fs::KeepExisting).code, 0);
        QCOMPARE(readFile(at("busy.bin")), QByteArray("keep"));
        QCOMPARE(Fs::createFile(at("busy.bin"), 1 << 20, Fs::Truncate).code, 0);
        QCOMPARE(QFileInfo(at("busy.bin")).size(), 1 << 20);
        // Truncation comes before sizing, so the old "keep" must read back as zeros and not as the
        // start of the larger file.
        QCOMPARE(readFile(at("busy.bin")).left(4), QByteArray(4, '\0'));
    }

    void presizedFileReservesItsBlocksOnDisk()
    {
        // Writes into a hole cost several times a write into reserved blocks.
        using Fs = QtDownloadFileSystem;
        if (!reservesBlocks(dst()))
            QSKIP("the test folder's file system does not reserve blocks");
        constexpr qint64 size = 8 << 20;
        QCOMPARE(Fs::createFile(at("new.bin"), size, Fs::NewOnly).code, 0);
        QCOMPARE(QFileInfo(at("new.bin")).size(), size);
        // The size check above would pass for a sparse file too; the allocated bytes show that
        // blocks really stand behind it.
        QVERIFY2(allocatedBytes(at("new.bin")) >= size, qPrintable(QString::number(allocatedBytes(at("new.bin")))));
        QCOMPARE(readFile(at("new.bin")), QByteArray(size, '\0'));

        // Kept content stays, the rest is reserved behind it.
        writeFile(at("kept.bin"), "head");
        QCOMPARE(Fs::createFile(at("kept.bin"), size, Fs::KeepExisting).code, 0);
        QCOMPARE(QFileInfo(at("kept.bin")).size(), size);
        QVERIFY(allocatedBytes(at("kept.bin")) >= size);
        // The length 5 is given because the array would otherwise end before the NUL. That fifth
        // byte shows that the reserved part right behind the kept content reads as zero.
        QCOMPARE(readFile(at("kept.bin")).left(5), QByteArray("head\0", 5));

        // A longer file kept is cut to the size, as before.
        writeFile(at("long.bin"), QByteArray(size + 100, 'x'));
        QCOMPARE(Fs::createFile(at("long.bin"), size, Fs::KeepExisting).code, 0);
        QCOMPARE(QFileInfo(at("long.bin")).size(), size);
    }

    void presizedFileInMemoryStaysSparse()
    {
        // Reserved pages of a memory file system would be memory taken before the data comes.
        using Fs = QtDownloadFileSystem;
        struct statfs fs = {};
        if (::statfs("/dev/shm", &fs) != 0 || fs.f_type != TMPFS_MAGIC)
            QSKIP("no memory file system at /dev/shm");
        // The test needs a folder of its own here, as the shared one may be on a disk. It is
        // removed again by the destructor, also when a check fails.
        QTemporaryDir memory(QStringLiteral("/dev/shm/vlt-fileops-XXXXXX"));
        QVERIFY(memory.isValid());
        const QString path = memory.filePath("big.bin");
        QCOMPARE(Fs::createFile(path, 64 << 20, Fs::NewOnly).code, 0);
        QCOMPARE(QFileInfo(path).size(), 64 << 20);
        // The full size with no block behind it. A failed stat would give -1 and so does not pass
        // for an empty allocation.
        QCOMPARE(allocatedBytes(path), 0);
    }
};

// Provides a QCoreApplication, whose event loop the waits above need, without a GUI. The moc
// output is included below because the Q_OBJECT class is defined in a source file and not in a
// header.
QTEST_GUILESS_MAIN(TestDownloadFileOps)
#include "tst_downloadfileops.moc"
