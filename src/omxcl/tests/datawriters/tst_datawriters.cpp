/*
 * Tests the writers that take data in chunks and report through signals, one writing to a file and
 * one to a byte array, and the direct writes past the page cache. A Recorder turns the signals
 * into strings, so a test compares the whole run of events in order and then the bytes written. In
 * the writer's own thread calls take effect at once; from another thread they are posted, and the
 * tests wait for the events or for closeAndWait(). Several tests change process-wide settings such
 * as the umask or a size limit and put them back before checking results.
 */
#include <QtTest>
#include <QDir>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "data/qt/filedataasyncwriter.h"
#include "data/qt/memorydataasyncwriter.h"
#include "fs/qt/qtdirectfilewrites.h"
#include "fs/qt/qtuserfilemode.h"
#include "testfiles.h"

namespace {

// Notes every signal of a writer, in arrival order, in the thread it lives in.
class Recorder : public QObject
{
    Q_OBJECT
public:
    QStringList events;

    void watch(AbstractDataAsyncProcessor* writer)
    {
        // With this as context the lambda runs in the recorder's thread. Signals from a writer in
        // another thread are queued there, in order, so events needs no lock but does need a
        // running event loop.
        connect(writer, &AbstractDataAsyncProcessor::opened, this, [this] { events << "opened"; });
        connect(writer, &AbstractDataAsyncProcessor::closed, this, [this] { events << "closed"; });
        connect(writer, &AbstractDataAsyncProcessor::failed, this, [this] { events << "failed"; });
        connect(writer, &AbstractDataAsyncProcessor::allDataIsProcessed, this, [this] { events << "all"; });
        connect(writer, &AbstractDataAsyncProcessor::dataProcessed, this,
                [this](qint64 n) { events << QStringLiteral("processed:%1").arg(n); });
        // The memory writer has no preallocation signals; for it the cast gives null.
        if (auto* file = qobject_cast<FileDataAsyncWriter*>(writer)) {
            connect(file, &FileDataAsyncWriter::preallocatingProgress, this,
                    [this](qint64 n) { events << QStringLiteral("progress:%1").arg(n); });
            connect(file, &FileDataAsyncWriter::preallocateFinished, this,
                    [this](qint64 n) { events << QStringLiteral("finished:%1").arg(n); });
        }
    }

    // Hands over the events and leaves the list empty, so the next take() shows just what came
    // since.
    QStringList take() { return std::exchange(events, {}); }
};

// Descriptors of this process open on `path` with O_DIRECT, from /proc/self/fdinfo.
int directDescriptors(const QString& path)
{
    int count = 0;
    // The links under /proc/self/fd show the resolved path, so the path to compare must be free of
    // links too.
    const QString target = QFileInfo(path).canonicalFilePath();
    for (const QFileInfo& fd : QDir("/proc/self/fd").entryInfoList(QDir::Files | QDir::System)) {
        if (fd.symLinkTarget() != target)
            continue;
        const QByteArray info = readFile("/proc/self/fdinfo/" + fd.fileName());
        const QRegularExpressionMatch m = QRegularExpression("flags:\\s*([0-7]+)").match(QString::fromLatin1(info));
        // fdinfo prints the open flags in octal, hence base 8.
        if (m.hasMatch() && (m.captured(1).toUInt(nullptr, 8) & O_DIRECT))
            ++count;
    }
    return count;
}

// Pages of [from, to) of the file that the page cache holds.
int cachedPages(const QString& path, qint64 from, qint64 to)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return -1;
    // Mapping alone loads no page, so the question does not change the answer. from must be a
    // multiple of the page size, or mmap fails and the result is -1.
    void* map = ::mmap(nullptr, size_t(to - from), PROT_READ, MAP_SHARED, fd, from);
    ::close(fd);
    if (map == MAP_FAILED)
        return -1;
    // One byte per page, rounded up: 5000 bytes need (5000 + 4095) / 4096 = 2 entries.
    std::vector<unsigned char> resident(size_t((to - from + 4095) / 4096));
    // A failed mincore sets -1, and the loop below then leaves it alone, so failure is never
    // mistaken for an empty cache.
    int count = ::mincore(map, size_t(to - from), resident.data()) == 0 ? 0 : -1;
    for (unsigned char page : resident)
        count += count >= 0 && (page & 1);
    ::munmap(map, size_t(to - from));
    return count;
}

// True when the source ends in the writer's file name, a comma and a line number; which line does
// not matter.
bool isFromWriterSource(const AbstractError& error)
{
    return QString::fromStdString(error.source).contains(QRegularExpression("filedataasyncwriter\\.cpp,\\d+$"));
}

} // namespace

class TstDataWriters : public QObject
{
    Q_OBJECT
private slots:
    // The program runs under umask 077; a download gets what the user's umask gives.
    void downloadFilesTakeTheUsersUmaskNotTheProgramsOwn()
    {
        const mode_t outer = ::umask(027);
        // Has to follow the umask call above: it remembers the 027 in force as the user's mask
        // before tightening the process.
        QtUserFileMode::restrictProcess();
        QCOMPARE(QtUserFileMode::userUmask(), mode_t(027));
        QTemporaryDir dir;
        const auto modeOf = [](const QString& path) {
            struct stat st {};
            return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(0);
        };
        FileDataAsyncWriter download;
        // Set before open(), because the file and its folders get their mode when they are
        // created.
        download.setUserFile(true);
        download.open(dir.filePath("Incoming/new/file.bin"), 0);
        download.processData("abc");
        download.close();
        FileDataAsyncWriter own;
        own.open(dir.filePath("data/state/own.bin"), 0);
        own.processData("abc");
        own.close();
        // An existing download folder keeps its mode.
        QVERIFY(::chmod(QFile::encodeName(dir.filePath("Incoming")).constData(), 0755) == 0);
        // Creates two levels below a folder that already exists; those get the user's mode while
        // "Incoming" keeps 0755.
        QVERIFY(QtUserFileMode::makeUserPath(dir.filePath("Incoming/other/deeper")));
        ::umask(outer);

        // With the user's mask 027 a folder gets 0777 less 027 = 0750 and a file 0666 less 027 =
        // 0640. The program's own files below get 0700 and 0600 from mask 077. The umask is
        // restored before these checks, since a failing one returns at once.
        QCOMPARE(modeOf(dir.filePath("Incoming/new")), mode_t(0750));
        QCOMPARE(modeOf(dir.filePath("Incoming/new/file.bin")), mode_t(0640));
        QCOMPARE(modeOf(dir.filePath("Incoming")), mode_t(0755));
        QCOMPARE(modeOf(dir.filePath("Incoming/other")), mode_t(0750));
        QCOMPARE(modeOf(dir.filePath("Incoming/other/deeper")), mode_t(0750));
        QCOMPARE(modeOf(dir.filePath("data/state")), mode_t(0700));
        QCOMPARE(modeOf(dir.filePath("data/state/own.bin")), mode_t(0600));
    }

    void writesAtTheOffsetWithoutTruncating()
    {
        QTemporaryDir dir;
        const QString existing = dir.filePath("existing.bin");
        writeFile(existing, "0123456789");
        const QString fresh = dir.filePath("missing/folders/fresh.bin");

        FileDataAsyncWriter writer;
        Recorder rec;
        rec.watch(&writer);
        writer.open(existing, 3);
        QVERIFY(writer.isOpen());
        writer.processData("xy");
        // An empty chunk writes nothing and gives no processed event; the memory writer, in
        // contrast, reports processed:0.
        writer.processData(QByteArray());
        writer.close();
        QCOMPARE(readFile(existing), QByteArray("012xy56789"));

        writer.open(fresh, 2);
        writer.processData("ab");
        // Read while the writer is still open: the bytes are in the file as soon as processData()
        // returns. The two bytes before offset 2 read as zeros, and the missing folders were made.
        QCOMPARE(readFile(fresh), QByteArray("\0\0ab", 4));
        QCOMPARE(rec.take(), QStringList({"opened", "processed:2", "closed", "opened", "processed:2"}));

        // Open while open, then seek and close while closed: nothing happens.
        writer.open(existing, 0);
        writer.close();
        writer.seek(0);
        writer.close();
        // One "closed" for five calls: it belongs to the first close().
        QCOMPARE(rec.take(), QStringList({"closed"}));
        QCOMPARE(writer.lastError().code, 0);
    }

    // One call opens at the offset, writes and closes; nothing after the close or a failure
    // opens the file again, where a later write would land at the first offset once more.
    void writeAtOpensWritesAndClosesInOneCall()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("seg.bin");
        writeFile(path, "0123456789");
        FileDataAsyncWriter writer;
        Recorder rec;
        rec.watch(&writer);
        writer.writeAt(path, 2, "ab", false);
        // The offset counts for the call that opens the file. This one is given 2 again but goes
        // on at 4, behind "ab", which makes "01abcd6789".
        writer.writeAt(path, 2, "cd", false);
        writer.writeAt(path, 2, QByteArray(), true);
        QCOMPARE(rec.take(), QStringList({"opened", "processed:2", "processed:2", "closed"}));
        // The writer has finished, so this must neither open nor write; "zz" would otherwise land
        // over "ab".
        writer.writeAt(path, 2, "zz", true);
        QVERIFY(rec.take().isEmpty());
        QCOMPARE(readFile(path), QByteArray("01abcd6789"));

        // An empty body still makes its file.
        FileDataAsyncWriter empty;
        empty.writeAt(dir.filePath("new/empty.bin"), 0, QByteArray(), true);
        QVERIFY(QFileInfo(dir.filePath("new/empty.bin")).isFile());
        QVERIFY(!empty.isOpen());

        if (!QFile::exists("/dev/full"))
            QSKIP("needs /dev/full");
        FileDataAsyncWriter full;
        rec.watch(&full);
        // /dev/full opens normally and refuses each write for lack of space, so the failure comes
        // after "opened".
        full.writeAt("/dev/full", 0, "lost", false);
        QCOMPARE(rec.take(), QStringList({"opened", "failed", "closed"}));
        // A failure ends the writer for writeAt() just as a close does, even with a good path.
        full.writeAt(path, 0, "late", true);
        QVERIFY(rec.take().isEmpty());
        QCOMPARE(readFile(path), QByteArray("01abcd6789"));
    }

    void existingOnlyOnAMissingFileFailsWithoutClosed()
    {
        QTemporaryDir dir;
        FileDataAsyncWriter writer;
        Recorder rec;
        rec.watch(&writer);
        writer.open(dir.filePath("nothing/here.bin"), 0, true);
        // No "closed", because nothing was opened.
        QCOMPARE(rec.take(), QStringList({"failed"}));
        QVERIFY(!writer.isOpen());
        // The missing folder must not be made either when just an existing file is wanted.
        QVERIFY(!QDir(dir.filePath("nothing")).exists());
        const AbstractError error = writer.lastError();
        QCOMPARE(error.category, std::string("QtFileError"));
        QCOMPARE(error.code, int(QFileDevice::OpenError));
        QVERIFY(isFromWriterSource(error));
        QVERIFY(writer.lastErrorTime().isValid());
    }

    void pendingDataIsWrittenOnceAtTheOpensOffset()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("f.bin");
        FileDataAsyncWriter writer;
        Recorder rec;
        rec.watch(&writer);
        // Without an open file the data is held back and no signal is sent; the next open() writes
        // it.
        writer.processData("head");
        QCOMPARE(writer.processedData(), QByteArray("head"));
        QVERIFY(rec.events.isEmpty());

        writer.open(path, 10);
        QCOMPARE(rec.take(), QStringList({"opened", "processed:4"}));
        QCOMPARE(writer.processedData(), QByteArray());
        writer.close();

        // The held data was used up, so this open writes nothing. The file keeps its 14 bytes, ten
        // zeros and "head", as moving to offset 20 alone does not lengthen it.
        writer.open(path, 20);
        writer.close();
        QCOMPARE(rec.take(), QStringList({"closed", "opened", "closed"}));
        QCOMPARE(readFile(path), QByteArray(10, '\0') + "head");
    }

    void failedWriteDropsDataUntilTheNextOpen()
    {
        if (!QFile::exists("/dev/full"))
            QSKIP("needs /dev/full");
        QTemporaryDir dir;
        const QString path = dir.filePath("f.bin");
        FileDataAsyncWriter writer;
        Recorder rec;
        rec.watch(&writer);

        // Pending data whose write failed is kept for the next open.
        writer.processData("kept");
        writer.open("/dev/full", 0);
        QCOMPARE(rec.take(), QStringList({"opened", "failed", "closed"}));
        QCOMPARE(writer.lastError().category, std::string("QtFileError"));
        QVERIFY(isFromWriterSource(writer.lastError()));
        QCOMPARE(writer.processedData(), QByteArray("kept"));

        // After a failure new data is dropped and not added to what is kept; a gap in the file
        // would follow otherwise.
        writer.processData("lost");
        QCOMPARE(writer.processedData(), QByteArray("kept"));
        QVERIFY(rec.events.isEmpty());

        // Clears the error and writes "kept" at once, which is the first of the two processed:4
        // events.
        writer.open(path, 0);
        QCOMPARE(writer.lastError().code, 0);
        writer.processData("+new");
        QCOMPARE(rec.take(), QStringList({"opened", "processed:4", "processed:4"}));
        QCOMPARE(readFile(path), QByteArray("kept+new"));
    }

    // A write the file takes only in part (a size limit here, a full disk alike) fails with
    // the file's reason, not as an error of no kind; what it took is not told as written.
    void writeCutShortFailsWithTheFilesReason()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("f.bin");
        FileDataAsyncWriter writer;
        Recorder rec;
        rec.watch(&writer);
        writer.open(path, 0);
        struct rlimit before {};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &before), 0);
        // Passing the size limit raises SIGXFSZ, whose default action ends the process. Ignored,
        // it lets the write report an error.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = before;
        // Lowers the soft limit alone, to 16384 bytes, so it can be raised again afterwards
        // without privileges.
        small.rlim_cur = 16 << 10;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        // Of these 65536 bytes the first 16384 fit. The limit holds for the whole process and is
        // lifted directly after this call.
        writer.processData(QByteArray(64 << 10, 'x'));
        ::setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, oldHandler);
        QCOMPARE(rec.take(), QStringList({"opened", "failed", "closed"}));
        QCOMPARE(writer.lastError().category, std::string("QtFileError"));
        QVERIFY(isFromWriterSource(writer.lastError()));
        // The part that fitted stays in the file although no processed event told of it.
        QCOMPARE(QFileInfo(path).size(), qint64(16 << 10));
    }

    // Large chunks go past the page cache where the file system allows it (not on tmpfs); the
    // file's size and bytes are what buffered writes give for every shape of write: an odd
    // resume offset, a tail off the block size, a chunk whose memory is off the alignment,
    // short chunks, and over old bytes a reader had in its cache.
    void directWritesGiveTheBufferedFile_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<QList<int>>("chunks");
        QTest::addColumn<bool>("alignedMemory");
        const qint64 block = 512 << 10;
        const QList<QPair<QString, QString>> folders{{"disk", QDir::tempPath()}, {"tmpfs", "/dev/shm"}};
        for (const auto& [name, folder] : folders) {
            // Prefixes the folder's name, as in "disk: short chunks stay buffered", so the same
            // shapes run on both file systems under distinct names.
            const auto row = [&](const char* what) -> QTestData& { return QTest::newRow(qPrintable(name + ": " + what)); };
            // 100007 is 195 blocks of 512 bytes and 167 more, so the last chunk can't be written
            // in whole blocks.
            row("whole blocks, odd tail") << folder << qint64(0) << QList<int>{int(block), int(block), 100007} << true;
            // 12345 lies 57 bytes past a 512-byte boundary (12288), so the start needs care as
            // well as the end.
            row("resumed at an odd offset") << folder << qint64(12345) << QList<int>{int(block), int(block), 999} << true;
            row("memory off the alignment") << folder << qint64(4096) << QList<int>{int(block) + 3, 70000} << false;
            // The chunks total 70634 bytes, well inside the old content, so the old bytes behind
            // them must survive.
            row("short chunks stay buffered") << folder << qint64(0) << QList<int>{1000, 65535, 3, 4096} << true;
        }
    }
    void directWritesGiveTheBufferedFile()
    {
        QFETCH(QString, folder);
        QFETCH(qint64, offset);
        QFETCH(QList<int>, chunks);
        QFETCH(bool, alignedMemory);
        if (!QFileInfo(folder).isDir())
            QSKIP("no such folder");
        QTemporaryDir dir(folder + "/tst_datawriters-XXXXXX");
        QVERIFY(dir.isValid());
        const QString path = dir.filePath("f.bin");
        // Old bytes the new data overwrites; read once, so their pages are cached.
        QByteArray expected(offset + (512 << 10) + 5, 'o');
        writeFile(path, expected);
        QCOMPARE(readFile(path), expected);

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QtDirectFileWrites writes;
        struct statx st {};
        // Asks the kernel whether this file takes direct writes: the mask bit says that it
        // answered, and an alignment of 0 means not supported. What open() returns has to agree.
        const bool takesDirect = ::statx(AT_FDCWD, QFile::encodeName(path).constData(), 0, STATX_DIOALIGN, &st) == 0 &&
                                 (st.stx_mask & STATX_DIOALIGN) && st.stx_dio_offset_align != 0;
        QCOMPARE(writes.open(path, file.handle()), takesDirect);
        QCOMPARE(directDescriptors(path), takesDirect ? 1 : 0);
        // The seed comes from the row's own values, so a failing row fails again with the same
        // bytes.
        QRandomGenerator gen(quint32(offset + chunks.size()));
        qint64 at = offset;
        for (int size : chunks) {
            // Memory on a page, as the torrent's piece buffers are, or a plain array (Qt's header before its data).
            std::unique_ptr<char, decltype(&std::free)> page(
                static_cast<char*>(std::aligned_alloc(4096, (size_t(size) + 4095) / 4096 * 4096)), &std::free);
            QByteArray plain(size, Qt::Uninitialized);
            // Both buffers exist in each round; this picks the one whose alignment the row is
            // about.
            char* const chunk = alignedMemory ? page.get() : plain.data();
            if (!alignedMemory)
                QVERIFY(quintptr(chunk) % 512 != 0);
            for (int i = 0; i < size; ++i)
                chunk[i] = char(gen.generate());
            // 0 means success; the position is passed with each call and not taken from the file.
            QCOMPARE(writes.write(at, chunk, size), 0);
            // Grows the expected bytes as a file grows. replace() then overwrites in place,
            // leaving old bytes behind the chunk as they were.
            if (expected.size() < at + size)
                expected.resize(at + size);
            expected.replace(at, size, QByteArray(chunk, size));
            at += size;
        }
        // Closed before the file, whose handle it was given.
        writes.close();
        file.close();
        QCOMPARE(directDescriptors(path), 0);
        QCOMPARE(QFileInfo(path).size(), expected.size());
        // Not QCOMPARE, as with the page checks below: a plain yes or no is enough for half a
        // megabyte and more of random bytes.
        QVERIFY(readFile(path) == expected);
    }

    // A large download's pages past the kept bytes leave the cache once on the disk; the file
    // holds every byte. The disk's own pace decides when a page is written, so the file is
    // synced half-way: the pages dropped after that were clean, and must be gone.
    void pagesBehindALargeWriteLeaveTheCache_data()
    {
        QTest::addColumn<qint64>("keep");
        QTest::addColumn<bool>("dropped");
        QTest::newRow("kept bytes at the start") << qint64(0) << true;
        // 1 GiB is more than the 64 MiB written here, so no page ever falls behind the kept range.
        QTest::newRow("kept bytes past the file") << (qint64(1) << 30) << false;
        QTest::newRow("off") << qint64(-1) << false;
    }
    void pagesBehindALargeWriteLeaveTheCache()
    {
        QFETCH(qint64, keep);
        QFETCH(bool, dropped);
        QTemporaryDir dir(QDir::tempPath() + "/tst_datawriters-XXXXXX");
        QVERIFY(dir.isValid());
        struct statfs fs {};
        // A memory file system's pages are the file: they never leave.
        if (::statfs(QFile::encodeName(dir.path()).constData(), &fs) != 0 || fs.f_type == 0x01021994)
            QSKIP("the temporary folder is not on a disk");
        const QString path = dir.filePath("large.bin");
        const qint64 mib = 1 << 20;
        FileDataAsyncWriter writer;
        writer.setDropBehind(keep);
        writer.open(path, 0);
        QByteArray expected;
        QByteArray block(512 << 10, Qt::Uninitialized);
        // Appends whole 512 KiB blocks until the file reaches end; both ends used here are
        // multiples of that, so it stops exactly there.
        const auto writeUpTo = [&](qint64 end) {
            while (expected.size() < end) {
                // Each page tells its place: a page written twice or skipped shows.
                for (qsizetype i = 0; i < block.size(); i += 4096) {
                    // The page's own offset in the file, stored in its first 8 bytes; the rest of
                    // the page carries no information.
                    const qint64 at = expected.size() + i;
                    std::memcpy(block.data() + i, &at, sizeof(at));
                }
                writer.processData(block);
                expected.append(block);
            }
        };
        writeUpTo(48 * mib);
        // A second descriptor will do: fdatasync writes the file's dirty pages, whichever
        // descriptor they were written through.
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR);
        QVERIFY(fd >= 0);
        QCOMPARE(::fdatasync(fd), 0);
        ::close(fd);
        // Another 16 MiB after the sync give the writer occasion to drop older pages, which are
        // now clean and can leave.
        writeUpTo(64 * mib);
        writer.close();
        QCOMPARE(writer.lastError().code, 0);

        const int window = int(16 * mib / 4096);
        // Looks at 16 to 32 MiB, 4096 pages of 4096 bytes, all written before the sync. Must come
        // before readFile() below, which would bring the pages back into the cache.
        const int cached = cachedPages(path, 16 * mib, 32 * mib);
        if (dropped)
            QCOMPARE(cached, 0);
        else
            QCOMPARE(cached, window);
        // The newest 16 MiB stay cached in each row, with dropping on or off.
        QCOMPARE(cachedPages(path, 48 * mib, 64 * mib), window);
        QVERIFY(readFile(path) == expected);
    }

    void failedSeekFailsAndCloses()
    {
        QTemporaryDir dir;
        FileDataAsyncWriter writer;
        Recorder rec;
        rec.watch(&writer);
        writer.open(dir.filePath("f.bin"), 0);
        // A negative position can't be reached, and the writer closes itself rather than go on
        // writing at the old place.
        writer.seek(-1);
        QCOMPARE(rec.take(), QStringList({"opened", "failed", "closed"}));
        QCOMPARE(writer.lastError().code, int(QFileDevice::PositionError));
        QCOMPARE(writer.lastError().category, std::string("QtFileError"));
        QVERIFY(isFromWriterSource(writer.lastError()));

        writer.clearLastError();
        QCOMPARE(writer.lastError().code, 0);
    }

    void preallocationGrowsInSteps_data()
    {
        // Half of what the clock moves at each read: 50 makes 100 ms pass between two reads.
        QTest::addColumn<qint64>("msPerClockRead");
        QTest::addColumn<QStringList>("expected");

        // The file has 300000 bytes. The first step ends at the next multiple of 131072, which is
        // 393216. A fast step doubles the chunk: 393216 + 262144 = 655360, and the next, 524288
        // more, would pass the goal and stops at 1000000. In the slow row each step adds 131072
        // until 917504, and the last is cut short at the goal.
        QTest::newRow("fast steps double the chunk")
            << qint64(0) << QStringList({"opened", "progress:393216", "progress:655360", "finished:1000000"});
        // 100 ms between the two reads of the first step stops the growth.
        QTest::newRow("a slow step keeps the chunk")
            << qint64(50) << QStringList({"opened", "progress:393216", "progress:524288", "progress:655360",
                                          "progress:786432", "progress:917504", "finished:1000000"});
    }

    void preallocationGrowsInSteps()
    {
        QFETCH(qint64, msPerClockRead);
        QFETCH(QStringList, expected);

        QTemporaryDir dir;
        const QString path = dir.filePath("f.bin");
        QByteArray content(300000, 'c');
        writeFile(path, content);

        // 'Z' is the byte that fills the preallocated space, so filler can be told from the old
        // 'c' content.
        FileDataAsyncWriter writer(0, 'Z');
        qint64 now = 0;
        writer.setClock([&now, msPerClockRead] { return now += msPerClockRead * 2; });
        Recorder rec;
        rec.watch(&writer);
        // Must come before open(), which starts the preallocation.
        writer.schedulePreallocateOnOpen(1000000);
        writer.open(path, 0);
        // The later steps run from the event loop, which this wait spins.
        QTRY_VERIFY_WITH_TIMEOUT(rec.events.last().startsWith("finished"), 5000);
        QCOMPARE(rec.take(), expected);

        // The write position is back where it was.
        writer.processData("w");
        writer.close();
        const QByteArray after = readFile(path);
        QCOMPARE(after.size(), 1000000);
        // The steps wrote at the end of the file, yet "w" replaced byte 0, and the old content
        // behind it is untouched.
        QCOMPARE(after.left(300000), "w" + content.mid(1));
        // Last byte of the first step; the one below is the last byte of the file.
        QCOMPARE(after.at(393215), 'Z');
        QCOMPARE(after.at(999999), 'Z');
    }

    void dataPastThePlannedSizeEndsThePreallocation()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("f.bin");
        FileDataAsyncWriter writer;
        // A clock that stands still, so no step ever counts as slow.
        writer.setClock([] { return 0; });
        Recorder rec;
        rec.watch(&writer);
        writer.schedulePreallocateOnOpen(400000);
        // Runs the first step within the call and brings the file to 131072 bytes; the next step
        // waits for the event loop.
        writer.open(path, 0);
        // Handed over before the next step runs.
        writer.processData(QByteArray(400001, 'd'));
        QTRY_COMPARE_WITH_TIMEOUT(rec.events.size(), 4, 5000);
        // The next step finds 400001 bytes, more than planned, and ends. It reports the planned
        // size but does not cut off the extra byte.
        QCOMPARE(rec.events, QStringList({"opened", "progress:131072", "processed:400001", "finished:400000"}));
        QCOMPARE(QFileInfo(path).size(), 400001);
    }

    void plannedSizeNotAboveTheFileEndsAtOnce_data()
    {
        QTest::addColumn<qint64>("planned");
        QTest::newRow("smaller truncates") << qint64(3000);
        QTest::newRow("equal") << qint64(5000);
    }

    void plannedSizeNotAboveTheFileEndsAtOnce()
    {
        QFETCH(qint64, planned);
        QTemporaryDir dir;
        const QString path = dir.filePath("f.bin");
        writeFile(path, QByteArray(5000, 'x'));
        FileDataAsyncWriter writer;
        Recorder rec;
        rec.watch(&writer);
        writer.schedulePreallocateOnOpen(planned);
        writer.open(path, 0);
        // Already complete when open() returns, with no progress event and no turn of the event
        // loop.
        QCOMPARE(rec.take(), QStringList({"opened", QStringLiteral("finished:%1").arg(planned)}));
        QCOMPARE(QFileInfo(path).size(), planned);

        // The plan was used up: the next open does not preallocate again.
        writer.close();
        writer.open(path, 0);
        QCOMPARE(rec.take(), QStringList({"closed", "opened"}));
    }

    void callsFromTheProducersThreadKeepTheirOrder()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("sub/f.bin");
        QThread writerThread;
        writerThread.start();
        // Without a parent, since Qt does not move an object that has one to another thread.
        auto* writer = new FileDataAsyncWriter;
        writer->moveToThread(&writerThread);
        Recorder rec;
        rec.watch(writer);

        // Posted ahead of open(), so it becomes pending data and lands at offset 1 as the single
        // "a" behind a zero byte.
        writer->processData("a");
        writer->open(path, 1);
        // Twenty chunks, "bbb" to "uuu": a swap or a loss shows in the content as well as in the
        // events.
        for (int i = 0; i < 20; ++i)
            writer->processData(QByteArray(3, char('b' + i)));
        writer->emitAllDataIsProcessed();
        writer->close();
        QTRY_VERIFY_WITH_TIMEOUT(rec.events.contains("closed"), 5000);

        QStringList expected{"opened", "processed:1"};
        for (int i = 0; i < 20; ++i)
            expected << "processed:3";
        expected << "all" << "closed";
        QCOMPARE(rec.events, expected);
        QByteArray content("\0a", 2);
        for (int i = 0; i < 20; ++i)
            content += QByteArray(3, char('b' + i));
        QCOMPARE(readFile(path), content);

        // Asked for before quit(), so the writer is deleted in its own thread. wait() then has to
        // finish before the QThread goes out of scope, as destroying a running one is fatal.
        writer->deleteLater();
        writerThread.quit();
        writerThread.wait();
    }

    // A writer about to be dropped: the calls posted before closeAndWait have
    // all run when it returns, however late its thread takes them; a writer
    // whose thread has ended is closed at once.
    void closeAndWaitReturnsAfterThePostedCalls()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("f.bin");
        QThread writerThread;
        writerThread.start();
        auto* writer = new FileDataAsyncWriter;
        writer->moveToThread(&writerThread);
        QSemaphore held;
        // Blocks the writer's thread until the semaphore is released, so the open and the data
        // posted next are still waiting when closeAndWait() is called.
        QMetaObject::invokeMethod(writer, [&] { held.acquire(); }, Qt::QueuedConnection);
        writer->open(path, 0);
        writer->processData("late");
        // A third thread has to release it, because this one is then stuck in closeAndWait() and
        // the writer's is stuck here.
        std::thread release([&] {
            QThread::msleep(300);
            held.release();
        });
        writer->closeAndWait();
        QCOMPARE(readFile(path), QByteArray("late"));
        QVERIFY(!writer->isOpen());
        // Joined before it leaves scope; destroying a joinable std::thread ends the program.
        release.join();

        auto* stranded = new FileDataAsyncWriter;
        stranded->moveToThread(&writerThread);
        stranded->open(dir.filePath("g.bin"), 0);
        // The open must have run before the thread is stopped; otherwise there would be nothing
        // left to close.
        QTRY_VERIFY_WITH_TIMEOUT(stranded->isOpen(), 10000);
        writerThread.quit();
        QVERIFY(writerThread.wait(10000));
        // Nobody takes posted calls for this writer any more, so waiting for one would never end.
        stranded->closeAndWait();
        QVERIFY(!stranded->isOpen());
        // Deleted directly, as deleteLater() would need the event loop of a thread that has ended.
        delete stranded;
        delete writer;
    }

    // A download's writer is made in the download's thread and moved to the
    // writers' thread, which under load takes posted calls without ever sleeping
    // in its poll. A thread-sanitizer build must see that hand-over: nothing
    // else orders the constructor here before open() there.
    void madeHereAndDrivenFromHereWhileItsThreadNeverSleeps()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("f");
        // Told to stop through its own queue, so no other order reaches it.
        QObject stopper;
        // A plain bool is enough: the loop reads it and the posted lambda sets it, both in the
        // busy thread.
        bool stop = false;
        // Has no event loop; it takes posted calls in a tight loop and so never waits for a
        // wake-up.
        std::unique_ptr<QThread> busy(QThread::create([&] {
            while (!stop)
                QCoreApplication::sendPostedEvents();
        }));
        stopper.moveToThread(busy.get());
        busy->start();
        std::vector<std::unique_ptr<FileDataAsyncWriter>> writers;
        for (int round = 0; round < 20; ++round) {
            auto* writer = new FileDataAsyncWriter;
            writers.emplace_back(writer);
            writer->moveToThread(busy.get());
            writer->open(path + QString::number(round), 0);
            // Length round + 1 differs for each file, so data that went to the wrong writer would
            // show.
            writer->processData(QByteArray(round + 1, 'w'));
            writer->close();
        }
        // Posted after all the writers' calls to the same thread, so those have run by the time
        // the loop sees stop.
        QMetaObject::invokeMethod(&stopper, [&] { stop = true; }, Qt::QueuedConnection);
        // Once the thread has ended, the writers may be read and destroyed from here.
        QVERIFY(busy->wait(10000));
        for (int round = 0; round < 20; ++round) {
            QVERIFY(!writers[round]->isOpen());
            QVERIFY(!writers[round]->lastError().isError());
            QCOMPARE(readFile(path + QString::number(round)), QByteArray(round + 1, 'w'));
        }
    }

    void memoryWriter_data()
    {
        QTest::addColumn<QByteArray>("initial");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QByteArray>("result");
        QTest::addColumn<QStringList>("expected");

        // "ab" goes to offset 2 and "cd" to 4, giving "01abcd6789". "ab" can still be read back
        // after it was written and is cleared by close(), whereas the file writer clears it on
        // writing.
        QTest::newRow("pending data written at the offset, kept until close")
            << QByteArray("0123456789") << QStringList({"data:ab", "open:2", "pending", "data:cd", "close", "pending"})
            << QByteArray("01abcd6789")
            << QStringList({"opened", "processed:2", "pending:ab", "processed:2", "closed", "pending:"});
        QTest::newRow("empty data while open is reported")
            << QByteArray("xyz") << QStringList({"open:0", "data:", "close", "close"}) << QByteArray("xyz")
            << QStringList({"opened", "processed:0", "closed"});
        // Three bytes, then zeros at 3 and 4, then "xy" at 5: seven bytes in all.
        QTest::newRow("seek past the end grows with zeros")
            << QByteArray("abc") << QStringList({"open:0", "seek:5", "data:xy"}) << QByteArray("abc\0\0xy", 7)
            << QStringList({"opened", "processed:2"});
        // A seek while closed throws away the held "ab" and has no say in where the next open
        // starts, so "z" lands at 0.
        QTest::newRow("seek drops pending data")
            << QByteArray() << QStringList({"data:ab", "seek:1", "open:0", "data:z"}) << QByteArray("z")
            << QStringList({"opened", "processed:1"});
        // Offset 5 is ignored and "c" follows "ab" at 2.
        QTest::newRow("a second open changes nothing")
            << QByteArray() << QStringList({"open:0", "data:ab", "open:5", "data:c"}) << QByteArray("abc")
            << QStringList({"opened", "processed:2", "processed:1"});
    }

    void memoryWriter()
    {
        QFETCH(QByteArray, initial);
        QFETCH(QStringList, steps);
        QFETCH(QByteArray, result);
        QFETCH(QStringList, expected);

        QByteArray target = initial;
        // The writer changes target through this pointer, so target has to outlive it.
        MemoryDataAsyncWriter writer(&target);
        Recorder rec;
        rec.watch(&writer);
        for (const QString& step : steps) {
            // All that follows the first colon; empty for steps without one, such as "close".
            const QString arg = step.section(':', 1);
            if (step.startsWith("data:"))
                writer.processData(arg.toLatin1());
            else if (step.startsWith("open:"))
                writer.open(QString(), arg.toLongLong());
            else if (step.startsWith("seek:"))
                writer.seek(arg.toLongLong());
            else if (step == "close")
                writer.close();
            else if (step == "pending")
                rec.events << "pending:" + QString::fromLatin1(writer.processedData());
        }
        QCOMPARE(rec.events, expected);
        QCOMPARE(target, result);
        QCOMPARE(writer.lastError().code, 0);
        QVERIFY(writer.lastErrorTime().isNull());
    }

    void memoryWriterAnswersAfterEarlierCallsFromAnotherThread()
    {
        QByteArray target;
        QThread writerThread;
        writerThread.start();
        auto* writer = new MemoryDataAsyncWriter(&target);
        writer->moveToThread(&writerThread);
        Recorder rec;
        rec.watch(writer);
        writer->open(QString(), 0);
        writer->emitAllDataIsProcessed();
        writer->close();
        // Compares the complete list, so "all" has to come after the open and before the close
        // posted behind it.
        QTRY_COMPARE_WITH_TIMEOUT(rec.events, QStringList({"opened", "all", "closed"}), 5000);
        writer->deleteLater();
        writerThread.quit();
        writerThread.wait();
    }
};

QTEST_GUILESS_MAIN(TstDataWriters)
#include "tst_datawriters.moc"
