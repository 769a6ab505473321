/*
 * Makes a private copy of a program and ties the copy's life to its use. make() opens the source
 * once, checks and reads that same descriptor, and writes into a fresh folder; the returned object
 * removes the folder when destroyed. For a detached program, keepUntilExit() hands the copy to a
 * keeper that waits for the process to end. emptyFolder() clears what earlier runs left.
 */
#include "qt/admintasksprocessor/admintaskprogramcopy.h"

#include "fs/qt/qtfiledescriptorcopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Tries again when a signal interrupts the call; any other failure returns a negative value with
// errno set.
int programCopyOpen(const QByteArray& path, int flags, mode_t mode = 0)
{
    int fd;
    do {
        fd = ::open(path.constData(), flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Owns a copy until its process ends; deletes itself then.
class ProgramCopyKeeper : public QObject
{
public:
    ProgramCopyKeeper(std::unique_ptr<AdminTaskProgramCopy> copy, int pidFd)
        : m_copy(std::move(copy)), m_pidFd(pidFd), m_notifier(pidFd, QSocketNotifier::Read, this)
    {
        // A pidfd becomes readable when its process ends and stays so. The notifier is switched
        // off first, or it could fire again before the deferred deletion runs.
        connect(&m_notifier, &QSocketNotifier::activated, this, [this] {
            m_notifier.setEnabled(false);
            deleteLater();
        });
    }
    ~ProgramCopyKeeper() override { ::close(m_pidFd); }

private:
    std::unique_ptr<AdminTaskProgramCopy> m_copy;
    int m_pidFd;
    QSocketNotifier m_notifier;
};

} // namespace

AdminTaskProgramCopy::~AdminTaskProgramCopy()
{
    QDir(m_folder).removeRecursively();
}

std::unique_ptr<AdminTaskProgramCopy> AdminTaskProgramCopy::make(const QString& source, const QString& copiesFolder)
{
    if (copiesFolder.isEmpty() || !QDir::isAbsolutePath(source))
        return nullptr;
    const QString name = QFileInfo(source).fileName();
    // A path that ends in a slash, such as "/opt/tool/", has no file name and stops here.
    if (name.isEmpty())
        return nullptr;
    // Non-blocking, so that a FIFO cannot hold the service.
    const int from = programCopyOpen(QFile::encodeName(source), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (from < 0)
        return nullptr;
    struct stat st {};
    // Tested on the open descriptor, not on the path, so the file checked is the very file that is
    // read.
    if (::fstat(from, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(from);
        return nullptr;
    }
    // mkdtemp replaces the six X in place and creates the folder with mode 0700, so each copy has
    // a folder of its own.
    QByteArray folderTemplate = QFile::encodeName(copiesFolder + QStringLiteral("/task-XXXXXX"));
    if (!::mkdtemp(folderTemplate.data())) {
        ::close(from);
        return nullptr;
    }
    const QString folder = QFile::decodeName(folderTemplate);
    // The object owns the folder from here on, so each later failure return removes it, along with
    // a half-written copy.
    std::unique_ptr<AdminTaskProgramCopy> copy(new AdminTaskProgramCopy(folder, folder + QLatin1Char('/') + name));
    const int to = programCopyOpen(QFile::encodeName(copy->m_path), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                0700);
    const bool copied = to >= 0 && QtFileDescriptorCopy::byReads(from, to);
    ::close(from);
    // Closed before anything starts it: a file open for writing cannot run.
    if (to >= 0 && ::close(to) != 0)
        return nullptr;
    return copied ? std::move(copy) : nullptr;
}

void AdminTaskProgramCopy::keepUntilExit(std::unique_ptr<AdminTaskProgramCopy> copy, qint64 pid)
{
    if (!copy || pid <= 0)
        return;
    const int pidFd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    if (pidFd < 0)
        return; // ended already: the copy goes now
    // Nobody else owns the keeper. It deletes itself through its notifier, which needs an event
    // loop running in this thread.
    new ProgramCopyKeeper(std::move(copy), pidFd);
}

bool AdminTaskProgramCopy::emptyFolder(const QString& copiesFolder)
{
    QDir folder(copiesFolder);
    // One failure makes the answer false but does not stop the loop: the removal stands before the
    // && and so is still tried for the remaining entries.
    bool emptied = true;
    const QFileInfoList entries = folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // A link is removed, never followed.
        if (entry.isDir() && !entry.isSymLink())
            emptied = QDir(entry.filePath()).removeRecursively() && emptied;
        else
            emptied = QFile::remove(entry.filePath()) && emptied;
    }
    return emptied;
}
