/*
 * Catches fatal signals, writes a text dump with the crash address and the memory map, and starts
 * an external reporter on it. The constructor resolves paths and copies strings into static
 * buffers while the process is healthy; the signal handler works from those buffers and keeps off
 * the heap and Qt, which may be unusable after a crash. There control runs from
 * crashSignalHandler() through writeDump() to onMinidumpWritten(), whose result decides whether
 * the process exits or dies by the signal. The state is global to the process, so a second Handler
 * overwrites what the first prepared.
 */
#include "faultsenderhandler.h"

#include "qt/misc/os/omxlinuxosversion.h"
#include "qtapplogstream.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

// Handed to execve(), so the reporter runs with this process's environment.
extern char** environ;

namespace {

constexpr size_t kPathSize = 4096;
constexpr size_t kValueSize = 1024;
// SIGABRT is among them so that abort(), and with it a failed assert or std::terminate(), leaves a
// dump too.
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr size_t kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);

// Everything the crash path reads, filled by the constructor. Values longer
// than their buffer are cut.
struct Prepared
{
    char reporterPath[kPathSize];
    char dumpsFolder[kPathSize];
    char reportUrl[kValueSize];
    char appPath[kPathSize];
    char appName[kValueSize];
    char appVersion[kValueSize];
    char appPlatform[16];
    char os[kValueSize];
    char userAgent[kValueSize];
};

// Zeroed before it is filled, so an empty string stands for a value that was not given;
// onMinidumpWritten() leaves such options out.
Prepared g_prepared;
volatile sig_atomic_t g_startReporter = 0;
bool g_reporterInstalled = false;
std::atomic<bool> g_reporterAbsenceLogged{false};
// The thread handling a crash; 0 while none is.
std::atomic<long> g_handlingThread{0};
// The actions found at installation, in the order of kSignals, for the destructor to put back.
struct sigaction g_previous[kSignalCount];
bool g_installed = false;
alignas(16) char g_altStack[128 * 1024];
// The reporter's child runs here until its execve.
alignas(16) char g_childStack[64 * 1024];

// Crash-time buffers: static, so a deep recursion has the alternate stack to itself.
char g_dumpPath[kPathSize];
char g_moduleName[kPathSize];
char g_crashAddress[32];
char g_notice[2 * kPathSize];

void copyCut(char* target, size_t capacity, const QString& value)
{
    QByteArray bytes = value.toUtf8();
    // One byte is kept for the terminator. With capacity 4, the bytes 61 62 C3 A9 first give n =
    // 3; the byte there, A9, continues a sequence, so n drops to 2 and "ab" remains.
    size_t n = std::min(size_t(bytes.size()), capacity - 1);
    // never end inside a UTF-8 sequence
    if (n < size_t(bytes.size()))
        while (n > 0 && (static_cast<unsigned char>(bytes[qsizetype(n)]) & 0xC0) == 0x80)
            --n;
    std::memcpy(target, bytes.constData(), n);
    target[n] = '\0';
}

// Appends text at *length, keeping the buffer terminated; cuts what does not fit.
void append(char* buffer, size_t capacity, size_t* length, const char* text)
{
    while (*text && *length + 1 < capacity)
        buffer[(*length)++] = *text++;
    buffer[*length] = '\0';
}

// Digits come out lowest first and are turned round by the copy: 0x1a3 gives 3, a, 1 and then
// "1a3". The do loop makes zero print as "0". Written by hand because snprintf() is not among the
// functions POSIX allows in a signal handler.
void formatHex(char* out, size_t capacity, unsigned long long value)
{
    char digits[32];
    size_t n = 0;
    do {
        digits[n++] = "0123456789abcdef"[value & 0xF];
        value >>= 4;
    } while (value && n < sizeof(digits));
    size_t i = 0;
    while (n > 0 && i + 1 < capacity)
        out[i++] = digits[--n];
    out[i] = '\0';
}

// Works like formatHex() in base 10; a 64-bit value needs at most 20 digits, so 32 bytes are
// enough.
void formatDecimal(char* out, size_t capacity, unsigned long long value)
{
    char digits[32];
    size_t n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value && n < sizeof(digits));
    size_t i = 0;
    while (n > 0 && i + 1 < capacity)
        out[i++] = digits[--n];
    out[i] = '\0';
}

// Goes on after a short write or an interruption by a signal. Any other error ends it without a
// report, and the output stays short.
void writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        size -= size_t(n);
    }
}

void writeText(int fd, const char* text)
{
    writeAll(fd, text, std::strlen(text));
}

// Reads the program counter saved in the signal context, that is, where the signal struck and not
// where the handler runs. A null context or another processor gives 0.
unsigned long long instructionAddress(void* context)
{
    if (!context)
        return 0;
    const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    return static_cast<unsigned long long>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
    return static_cast<unsigned long long>(uc->uc_mcontext.gregs[REG_EIP]);
#elif defined(__aarch64__)
    return static_cast<unsigned long long>(uc->uc_mcontext.pc);
#else
    (void)uc;
    return 0;
#endif
}

// Moves *p past the digits and stops at the first other character, which is left for the caller to
// check. Only lower-case digits count, the form used in /proc/self/maps. Without a digit the
// result is 0 and *p stays.
unsigned long long parseHex(const char** p)
{
    unsigned long long v = 0;
    for (;; ++*p) {
        const char c = **p;
        if (c >= '0' && c <= '9')
            v = v * 16 + unsigned(c - '0');
        else if (c >= 'a' && c <= 'f')
            v = v * 16 + unsigned(c - 'a' + 10);
        else
            return v;
    }
}

// Finds the file mapped at the address from the lines of /proc/self/maps.
struct MapsScanner
{
    unsigned long long address = 0;
    char line[1024];
    size_t lineLength = 0;
    // the lowest mapping at offset 0 of the file seen last: its load base
    char basePath[kPathSize];
    unsigned long long base = 0;
    bool found = false;
    unsigned long long moduleOffset = 0;

    // A line may be split between two chunks, so its beginning waits in the buffer until a later
    // call brings the newline. Characters after the first 1023 are dropped up to that newline; a
    // long path is cut, but the next line starts correctly.
    void feed(const char* data, size_t size)
    {
        for (size_t i = 0; i < size; ++i) {
            if (data[i] == '\n') {
                line[lineLength] = '\0';
                parseLine();
                lineLength = 0;
            } else if (lineLength + 1 < sizeof(line)) {
                line[lineLength++] = data[i];
            }
        }
    }

    // Skips blanks, one field and the blanks after it, which leaves *p on the next field or on the
    // terminator.
    static void skipField(const char** p)
    {
        while (**p == ' ')
            ++*p;
        while (**p && **p != ' ')
            ++*p;
        while (**p == ' ')
            ++*p;
    }

    // "start-end perms offset device inode path"
    void parseLine()
    {
        const char* p = line;
        const unsigned long long start = parseHex(&p);
        if (*p++ != '-')
            return;
        const unsigned long long end = parseHex(&p);
        skipField(&p); // the blank and the permissions
        const unsigned long long offset = parseHex(&p);
        skipField(&p); // device
        skipField(&p); // inode
        const char* path = p;

        // The kernel lists mappings by rising address, so the base is known before the file's
        // higher mappings arrive. The path comparison keeps the first base when the same file is
        // mapped from offset 0 again right after.
        if (*path == '/' && offset == 0 && std::strcmp(basePath, path) != 0) {
            size_t n = 0;
            append(basePath, sizeof(basePath), &n, path);
            base = start;
        }
        // The end address is exclusive. Anonymous memory and entries such as [stack] name no file,
        // so a crash there yields no module.
        if (found || address < start || address >= end || *path != '/')
            return;
        found = true;
        const char* slash = std::strrchr(path, '/');
        size_t n = 0;
        append(g_moduleName, sizeof(g_moduleName), &n, slash ? slash + 1 : path);
        // With the base at 0x7f0000 and a mapping at 0x7f3000 of file offset 0x2000, the address
        // 0x7f3010 gives 0x3010 from the base. If the file's start was not seen, the position in
        // the file is used instead, here 0x2010.
        moduleOffset = std::strcmp(basePath, path) == 0 ? address - base : address - start + offset;
    }
};

// Static storage zeroes basePath, which has no initializer and is compared before it is first
// filled. The scanner serves one dump per process, as found is not reset.
MapsScanner g_scanner;

// The dump: what is known of the crash and the process's memory map.
bool writeDump(const char* id, FaultSender::CrashInfo* crash, const siginfo_t* info)
{
    // Empty when prepareDumpsFolder() refused the folder; there is then no dump.
    if (!g_prepared.dumpsFolder[0])
        return false;
    size_t n = 0;
    g_dumpPath[0] = '\0';
    append(g_dumpPath, sizeof(g_dumpPath), &n, g_prepared.dumpsFolder);
    append(g_dumpPath, sizeof(g_dumpPath), &n, "/");
    append(g_dumpPath, sizeof(g_dumpPath), &n, id);
    append(g_dumpPath, sizeof(g_dumpPath), &n, ".dmp");
    // O_EXCL makes the call fail if the name is taken, even by a link, so no existing file is
    // overwritten. Mode 0600 keeps the dump to its owner.
    const int fd = ::open(g_dumpPath, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    char number[32];
    writeText(fd, "Veltrane crash dump\nsignal: ");
    formatDecimal(number, sizeof(number), unsigned(crash->signal));
    writeText(fd, number);
    writeText(fd, "\ninstruction: 0x");
    formatHex(number, sizeof(number), crash->address);
    writeText(fd, number);
    writeText(fd, "\nfault address: 0x");
    formatHex(number, sizeof(number), info ? reinterpret_cast<unsigned long long>(info->si_addr) : 0);
    writeText(fd, number);
    writeText(fd, "\nmaps:\n");

    g_scanner.address = crash->address;
    // Each chunk is copied into the dump and scanned in the same pass. If the map cannot be
    // opened, the dump holds the header alone and still counts as written.
    const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps >= 0) {
        char chunk[4096];
        for (;;) {
            const ssize_t got = ::read(maps, chunk, sizeof(chunk));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            writeAll(fd, chunk, size_t(got));
            g_scanner.feed(chunk, size_t(got));
        }
        ::close(maps);
    }
    ::close(fd);
    if (g_scanner.found) {
        // Points into a static buffer, so the name is still valid when onMinidumpWritten() reads
        // it.
        crash->moduleName = g_moduleName;
        crash->moduleOffset = g_scanner.moduleOffset;
    }
    return true;
}

// The process id and the time in nanoseconds keep names apart, as O_EXCL needs: process 42 at 1
// second and 5 nanoseconds gives "crash-42-3b9aca05". The longest name fits the caller's 64 bytes.
void makeDumpId(char* out, size_t capacity)
{
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    char number[32];
    size_t n = 0;
    out[0] = '\0';
    append(out, capacity, &n, "crash-");
    formatDecimal(number, sizeof(number), unsigned(::getpid()));
    append(out, capacity, &n, number);
    append(out, capacity, &n, "-");
    formatHex(number, sizeof(number), (unsigned long long)(now.tv_sec) * 1000000000ull + unsigned(now.tv_nsec));
    append(out, capacity, &n, number);
}

// The signal is blocked while its handler runs, so raise() would only leave it pending without the
// unblocking. Dying by the original signal shows the parent process the true cause and lets the
// system write a core file if it is set up to.
void dieBySignal(int signal)
{
    struct sigaction def {};
    def.sa_handler = SIG_DFL;
    sigemptyset(&def.sa_mask);
    ::sigaction(signal, &def, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
    // A fault raised by an instruction comes back when the handler returns.
}

void crashSignalHandler(int signal, siginfo_t* info, void* context)
{
    const long self = ::syscall(SYS_gettid);
    long handling = 0;
    // Only the first crashing thread succeeds. On failure, handling receives the owner's id, which
    // tells a fault inside the handler from a crash in another thread. The id is not cleared,
    // since the process ends here.
    if (!g_handlingThread.compare_exchange_strong(handling, self)) {
        // A fault of the handler itself (an abort() unblocks SIGABRT) must end the
        // process, not wait for itself.
        if (handling == self) {
            dieBySignal(signal);
            return;
        }
        // another thread crashed first and ends the process
        for (;;)
            ::pause();
    }
    const int savedErrno = errno;
    FaultSender::CrashInfo crash;
    crash.signal = signal;
    crash.address = instructionAddress(context);
    char id[64];
    makeDumpId(id, sizeof(id));
    const bool written = writeDump(id, &crash, info);
    // True ends the process with status 1, and _exit() runs no exit handlers or destructors, which
    // could fault again. False, when there is no dump or no reporter is configured, leaves the
    // ending to the signal's default action.
    if (FaultSender::Handler::onMinidumpWritten(g_prepared.dumpsFolder, id, context, &crash, nullptr, written))
        ::_exit(1);
    errno = savedErrno;
    dieBySignal(signal);
}

} // namespace

namespace FaultSender {

Handler::Handler(const QString& dumpsFolder, int startReporter, const QString& reporterName,
                 const QString& reportUrl, const QString& appName, const QString& appVersion, bool passAppPath,
                 const QString& userAgent)
{
    g_startReporter = startReporter;
    std::memset(&g_prepared, 0, sizeof(g_prepared));
    copyCut(g_prepared.dumpsFolder, kPathSize, prepareDumpsFolder(dumpsFolder));
    const QString reporterPath = locateReporter(reporterName);
    copyCut(g_prepared.reporterPath, kPathSize, reporterPath);
    const QFileInfo reporterFile(reporterPath);
    // Checked now because the crash path must not use Qt. A bare name that was not found is not
    // absolute and so counts as not installed.
    g_reporterInstalled = reporterFile.isAbsolute() && reporterFile.isFile() && reporterFile.isExecutable();
    copyCut(g_prepared.reportUrl, kValueSize, reportUrl);
    if (passAppPath)
        copyCut(g_prepared.appPath, kPathSize, QFileInfo(QCoreApplication::applicationFilePath()).absoluteFilePath());
    copyCut(g_prepared.appName, kValueSize, appName);
    copyCut(g_prepared.appVersion, kValueSize,
            appVersion.isEmpty() ? QCoreApplication::applicationVersion() : appVersion);
    copyCut(g_prepared.appPlatform, sizeof(g_prepared.appPlatform), QStringLiteral("x%1").arg(QSysInfo::WordSize));
    copyCut(g_prepared.os, kValueSize, QStringLiteral("Linux ") + linuxVersionString());
    copyCut(g_prepared.userAgent, kValueSize, userAgent);

    // This thread's alternate stack, so a stack overflow can still be handled.
    stack_t stack {};
    stack.ss_sp = g_altStack;
    stack.ss_size = sizeof(g_altStack);
    ::sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_sigaction = crashSignalHandler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    // Keeps these signals from interrupting the handler on its own thread. A real memory fault met
    // while its signal is blocked makes the kernel end the process at once.
    for (int s : kSignals)
        sigaddset(&action.sa_mask, s);
    // Comes after the data is complete, because a crash can enter the handler from the first
    // sigaction() on.
    for (size_t i = 0; i < kSignalCount; ++i)
        ::sigaction(kSignals[i], &action, &g_previous[i]);
    g_installed = true;
}

// The alternate stack stays registered with the thread, which its static storage allows.
Handler::~Handler()
{
    if (!g_installed)
        return;
    for (size_t i = 0; i < kSignalCount; ++i)
        ::sigaction(kSignals[i], &g_previous[i], nullptr);
    g_installed = false;
}

// Returns the folder for this user's dumps, for user id 1000 <parent>/vltcrashes-1000, or an empty
// string, which switches dumps off. The parent must exist, since mkdir() creates one level only.
QString Handler::prepareDumpsFolder(const QString& parent)
{
    if (parent.isEmpty())
        return QString();
    const QString folder =
        QDir(parent).filePath(QStringLiteral("vltcrashes-%1").arg(qulonglong(::getuid())));
    const QByteArray native = QFile::encodeName(folder);
    // An existing entry is accepted here because an earlier run may have made it; the checks below
    // decide whether it will do.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return QString();
    struct stat st {};
    // a link or somebody else's folder could hand our dumps to another user
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return QString();
    // Covers a folder that already stood there with other permissions.
    if ((st.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        return QString();
    return folder;
}

QString Handler::locateReporter(const QString& reporterName)
{
    if (reporterName.isEmpty())
        return QString();
    if (QDir::isAbsolutePath(reporterName))
        return reporterName;
    const QString appDir = QCoreApplication::applicationDirPath();
    // The program's own folders come before the search path, so a reporter installed beside the
    // program wins over another of the same name. For /opt/app/bin the second candidate is
    // /opt/app/libexec.
    for (const QString& candidate : {QStringLiteral("%1/%2").arg(appDir, reporterName),
                                     QStringLiteral("%1/../libexec/%2").arg(appDir, reporterName)}) {
        if (QFileInfo::exists(candidate))
            return QDir::cleanPath(candidate);
    }
    // execve does not search: resolve now, or keep the bare name (then nothing is started)
    const QString found = QStandardPaths::findExecutable(reporterName);
    return found.isEmpty() ? reporterName : found;
}

// Answers from the check made at construction; a reporter installed later is not noticed until
// another Handler is made.
bool Handler::isReporterInstalled()
{
    return g_reporterInstalled;
}

void Handler::logReporterAbsence()
{
    // exchange() stands last, so the once-only flag is spent only when a warning is really due.
    if (!g_installed || g_startReporter == 0 || g_reporterInstalled || g_reporterAbsenceLogged.exchange(true))
        return;
    OMX_LOG_DEFAULT << "[FaultSender::Handler]: WARNING: the crash reporter is not installed ("
                    << QString::fromUtf8(g_prepared.reporterPath) << "): a crash writes its dump into "
                    << QString::fromUtf8(g_prepared.dumpsFolder) << " and starts no reporter";
}

bool Handler::onMinidumpWritten(const char* dumpFolder, const char* minidumpId, void*, const CrashInfo* exceptionInfo,
                                const void*, bool succeeded)
{
    if (!succeeded)
        return false;
    if (g_startReporter == 0 || !g_prepared.reporterPath[0])
        return false;

    size_t n = 0;
    g_dumpPath[0] = '\0';
    append(g_dumpPath, sizeof(g_dumpPath), &n, dumpFolder);
    append(g_dumpPath, sizeof(g_dumpPath), &n, "/");
    append(g_dumpPath, sizeof(g_dumpPath), &n, minidumpId);
    append(g_dumpPath, sizeof(g_dumpPath), &n, ".dmp");

    // Room for the program, ten option pairs and the closing null: 1 + 2 * 10 + 1 = 22 of 24.
    const char* argv[24];
    int argc = 0;
    argv[argc++] = g_prepared.reporterPath;
    auto option = [&argv, &argc](const char* name, const char* value) {
        // An empty value drops the option's name as well, or the reporter could take the next name
        // for the value.
        if (value && *value) {
            argv[argc++] = name;
            argv[argc++] = value;
        }
    };
    option("--dumpPath", g_dumpPath);
    option("--url", g_prepared.reportUrl);
    option("--appPath", g_prepared.appPath);
    option("--appName", g_prepared.appName);
    option("--appVersion", g_prepared.appVersion);
    option("--appPlatform", g_prepared.appPlatform);
    option("--os", g_prepared.os);
    option("--userAgent", g_prepared.userAgent);
    if (exceptionInfo && exceptionInfo->moduleName && *exceptionInfo->moduleName) {
        // The offset within the module is passed because the absolute address changes between runs
        // when modules are loaded at random addresses.
        formatHex(g_crashAddress, sizeof(g_crashAddress), exceptionInfo->moduleOffset);
        option("--faultModule", exceptionInfo->moduleName);
        option("--crashAddress", g_crashAddress);
    }
    argv[argc] = nullptr;

    // Never silent, and never a bare name: execve would take it from the current folder.
    const auto tellNotStarted = [](const char* why) {
        size_t length = 0;
        g_notice[0] = '\0';
        append(g_notice, sizeof(g_notice), &length, g_prepared.appName[0] ? g_prepared.appName : "the program");
        append(g_notice, sizeof(g_notice), &length, " crashed; dump: ");
        append(g_notice, sizeof(g_notice), &length, g_dumpPath);
        append(g_notice, sizeof(g_notice), &length, "; the crash reporter ");
        append(g_notice, sizeof(g_notice), &length, g_prepared.reporterPath);
        append(g_notice, sizeof(g_notice), &length, why);
        append(g_notice, sizeof(g_notice), &length, "\n");
        writeText(2, g_notice);
    };
    if (!g_reporterInstalled) {
        tellNotStarted(" is not installed");
        return true;
    }

    // As vfork (the parent waits for the execve, and glibc's fork would run atfork
    // handlers in a damaged process), but on a stack of the child's own: the
    // address sanitizer's vfork wrapper breaks when called on the alternate stack.
    const auto startReporter = [](void* arguments) -> int {
        // The child shares the parent's memory until execve(), so it keeps to its own locals and
        // system calls.
        auto* const* args = static_cast<char* const*>(arguments);
        ::setsid();
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
#ifdef SYS_close_range
        ::syscall(SYS_close_range, 3u, ~0u, 0u);
#endif
        // execve() keeps the signal mask, so without this the reporter would start with the
        // handler's signals blocked.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(args[0], args, environ);
        ::_exit(127);
    };
    // The child gets the end of its array because the stack grows downwards. CLONE_VFORK holds the
    // parent until execve() or exit, which keeps argv, a local array here, valid for the child.
    const pid_t pid = ::clone(startReporter, g_childStack + sizeof(g_childStack), CLONE_VM | CLONE_VFORK | SIGCHLD,
                              const_cast<char**>(argv));
    // The parent resumes once the child has run execve or ended; an ended one failed.
    int status = 0;
    // WNOHANG returns 0 at once when the reporter is running; status 127 is what the child reports
    // after a failed execve().
    if (pid < 0 || (::waitpid(pid, &status, WNOHANG) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 127))
        tellNotStarted(" could not be started");
    // Started or not, the crash counts as handled and the process ends.
    return true;
}

} // namespace FaultSender
