/*
 * Runs one create-process task: copies the program, checks the copy's signature, then starts the
 * copy. A detached task reports as soon as the start has succeeded or failed; a waited-for one
 * reports from onProcessFinished() or onProcessError(). These paths meet in finish(), which emits
 * finished() once. m_reported is never reset, so each task needs a processor of its own.
 */
#include "qt/admintasksprocessor/createprocesstaskprocessor.h"

#include <QDir>

#include "qt/admintasksprocessor/admintaskprogramcopy.h"
#include "qt/process/splitcommandlineargs.h"

CreateProcessTaskProcessor::CreateProcessTaskProcessor(const AdminTaskPrograms& programs, QObject* parent)
    : AdminTaskProcessor(parent), m_programs(programs)
{
    static const int registered = [] {
        qRegisterMetaType<QProcess::ExitStatus>("QProcess::ExitStatus");
        qRegisterMetaType<QProcess::ProcessError>("QProcess::ProcessError");
        return 0;
    }();
    Q_UNUSED(registered);
}

CreateProcessTaskProcessor::~CreateProcessTaskProcessor()
{
    // The waited-for program ends with its task, before its copy goes; an
    // abandoned task reports nothing.
    if (m_process) {
        // Deleting a running QProcess kills it, and the signals this raises must not reach a
        // half-destroyed object.
        m_process->disconnect(this);
        delete m_process.data();
    }
}

void CreateProcessTaskProcessor::run(const AdminTask& task)
{
    beginResult(task);
    const CreateProcessAdminTask& part = task.createProcess;
    // Refused before anything is copied or started.
    if (part.asClientUser) {
        m_result.error = "not_available";
        finish();
        return;
    }
    // The copy is what gets checked and started: the original may be swapped
    // by whoever can write its folder.
    m_copy = AdminTaskProgramCopy::make(QDir::fromNativeSeparators(QString::fromStdString(part.exe)),
                                        m_programs.copiesFolder);
    // A failed copy gives the same error as a failed signature check, so the client cannot tell
    // the two apart.
    if (!m_copy || !m_programs.passes(m_copy->path())) {
        m_copy.reset();
        m_result.error = "signature_check_failure";
        finish();
        return;
    }
    const QStringList arguments = splitCommandLineArgs(QString::fromStdString(part.args));
    if (!part.wait) {
        qint64 pid = 0;
        // After a start the copy is handed over and finish() finds none to remove; after a failed
        // start finish() removes it.
        if (QProcess::startDetached(m_copy->path(), arguments, QString(), &pid))
            AdminTaskProgramCopy::keepUntilExit(std::move(m_copy), pid);
        else
            m_result.error = "unknown";
        finish();
        return;
    }
    m_process = new QProcess(this);
    // With all three streams on the null device, the program reads end of file and its output is
    // discarded.
    m_process->setStandardInputFile(QProcess::nullDevice());
    m_process->setStandardOutputFile(QProcess::nullDevice());
    m_process->setStandardErrorFile(QProcess::nullDevice());
    // Connected before start(), since a program that fails to start reports through errorOccurred
    // alone and finished never follows.
    connect(m_process, &QProcess::finished, this, &CreateProcessTaskProcessor::onProcessFinished);
    connect(m_process, &QProcess::errorOccurred, this, &CreateProcessTaskProcessor::onProcessError);
    m_process->start(m_copy->path(), arguments);
}

void CreateProcessTaskProcessor::onProcessFinished(int exitCode, QProcess::ExitStatus)
{
    // A crash raises both errorOccurred and finished; the first to arrive makes the report and the
    // other stops here.
    if (m_reported)
        return;
    m_result.createProcess.exitCode = exitCode;
    // Deferred, because the process object is still emitting the signal that led here.
    if (m_process)
        m_process->deleteLater();
    finish();
}

void CreateProcessTaskProcessor::onProcessError(QProcess::ProcessError)
{
    if (m_reported)
        return;
    m_result.error = "unknown";
    if (m_process)
        m_process->deleteLater();
    finish();
}

void CreateProcessTaskProcessor::finish()
{
    if (m_reported)
        return;
    // Set before the signal, so a slot that leads back here cannot cause a second report.
    m_reported = true;
    // A waited-for program that still runs keeps its copy until the task object goes.
    if (!m_process || m_process->state() == QProcess::NotRunning)
        m_copy.reset();
    emit finished();
}
