/*
 * Hands the installer to an admin server over a local connection and waits for the result, polling
 * for an abort between waits. The direct installer is used only if the task could not be delivered
 * and the service is not required; after delivery a second run could install twice. Once
 * m_fallback is set, progress(), errorText(), restartRequired() and abort() pass through to it.
 * These may be called from other threads, so m_mutex guards the pointer and the text.
 */
#include "qt/admintasksprocessor/qtappmoduleupdatedataasexecutableinstaller2.h"

#include "app/qt/qtqobjectstracker.h"
#include "qt/admintasksprocessor/admintask.h"
#include "qt/admintasksprocessor/admintaskresult.h"
#include "qt/admintasksprocessor/admintasksprocessorclient.h"
#include "qt/admintasksprocessor/qtappmoduleupdatedataasexecutableinstaller.h"
#include "qt/process/splitcommandlineargs.h"

QtAppModuleUpdateDataAsExecutableInstaller2::QtAppModuleUpdateDataAsExecutableInstaller2(
    const QString& serverName, const std::string& installerPath, const std::string& installParameters, bool wait,
    bool serviceRequired)
    : m_serverName(serverName),
      m_installerPath(installerPath),
      m_installParameters(installParameters),
      m_wait(wait),
      m_serviceRequired(serviceRequired)
{
}

QtAppModuleUpdateDataAsExecutableInstaller2::~QtAppModuleUpdateDataAsExecutableInstaller2() = default;

std::shared_ptr<QtAppModuleUpdateDataAsExecutableInstaller> QtAppModuleUpdateDataAsExecutableInstaller2::fallback() const
{
    // The lock covers only the copy; the returned shared pointer keeps the installer alive after
    // it is released.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_fallback;
}

std::shared_ptr<OperationProgress> QtAppModuleUpdateDataAsExecutableInstaller2::progress() const
{
    // This pointer shares ownership of the fallback, unlike the one below, which owns nothing. A
    // pointer taken before the fallback existed goes on showing this object.
    if (auto f = fallback())
        return std::shared_ptr<OperationProgress>(f, static_cast<OperationProgress*>(f.get()));
    auto* self = const_cast<QtAppModuleUpdateDataAsExecutableInstaller2*>(this);
    return std::shared_ptr<OperationProgress>(std::shared_ptr<void>(), static_cast<OperationProgress*>(self));
}

std::string QtAppModuleUpdateDataAsExecutableInstaller2::errorText() const
{
    // fallback() takes and releases m_mutex itself. The mutex is not recursive, so it must not be
    // held around this call.
    if (auto f = fallback())
        return f->errorText();
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_errorText;
}

bool QtAppModuleUpdateDataAsExecutableInstaller2::restartRequired() const
{
    if (auto f = fallback())
        return f->restartRequired();
    return true;
}

bool QtAppModuleUpdateDataAsExecutableInstaller2::abort()
{
    // The flag is set before the fallback is looked up, while install() publishes the fallback
    // before it tests the flag. An abort that finds no fallback is therefore seen by that test.
    m_abortRequested = true;
    if (auto f = fallback())
        f->abort();
    return true;
}

bool QtAppModuleUpdateDataAsExecutableInstaller2::install()
{
    // An abort belongs to the run in progress; one made before this call is forgotten.
    m_abortRequested = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_errorText.clear();
    }
    bool reached = false;
    AdminTaskResult result;
    {
        // The client lives only in this block, so it is gone before a direct run begins.
        AdminTasksProcessorClient client(m_serverName);
        client.setExpectedServerUid(m_expectedServerUid);
        client.connectToServer();
        // Connecting and writing each get the full limit, so by default up to 30 + 30 seconds can
        // pass before the direct run is considered.
        if (client.waitForConnected(m_connectWaitMs)) {
            AdminTask task;
            task.type = AdminTaskUpdateApp;
            task.createProcess.exe = m_installerPath;
            task.createProcess.args = m_installParameters;
            task.createProcess.wait = m_wait;
            task.updateApp.restartServerAfterUpdate = true;
            client.sendTask(task);
            if (client.waitForBytesWritten(m_connectWaitMs)) {
                // From here the server may already be running the installer, so every later
                // failure is reported instead of being retried directly.
                reached = true;
                // There is no overall limit, as an install may take long. With the default wait of
                // 1000 ms an abort is noticed after about a second at most; it ends the wait here,
                // and no cancel message is sent.
                while (!client.waitForTaskResult(result, m_resultWaitMs)) {
                    if (m_abortRequested) {
                        result.error = "aborted";
                        break;
                    }
                    if (!client.isConnected()) {
                        result.error = "Unexpected Error";
                        break;
                    }
                }
            }
        }
    }
    if (reached) {
        std::string error = result.error;
        // The exit code means something only if the server waited for the program. With m_wait
        // set, code 5 and no error text give "Unknown setup error: 5" and false.
        if (error.empty() && m_wait && result.createProcess.exitCode != 0)
            error = "Unknown setup error: " + std::to_string(result.createProcess.exitCode);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_errorText = error;
        return error.empty();
    }
    if (m_serviceRequired) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_errorText = "Update service is not available";
        return false;
    }
    // The direct run gets the parameters split; no folder argument is added.
    auto direct = std::make_shared<QtAppModuleUpdateDataAsExecutableInstaller>(
        QString::fromStdString(m_installerPath), splitCommandLineArgs(QString::fromStdString(m_installParameters)),
        m_wait);
    trackQObject(direct.get());
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_fallback = direct;
    }
    // Catches an abort made during the connection waits, which do not look at the flag. No program
    // has been started then, and errorText() answers with the fallback's text, which is still
    // empty.
    if (m_abortRequested)
        return false;
    return direct->install();
}
