/*
 * Declares an installer that serves as its own progress object through its second interface. The
 * constructor only stores its arguments; the process and the loop are made inside install(), and
 * they stay members so that the destructor can deal with a program that outlived the wait.
 */
#pragma once

#include "update/qt/moduleupdatedatainstaller.h"
#include "update/qt/toperationprogress.h"

#include <QObject>
#include <QStringList>
#include <atomic>
#include <memory>
#include <mutex>

class QEventLoop;
class QProcess;

// Runs a downloaded installer program itself, with an argument list (never
// through a shell), and judges its exit. Abort stops the wait, not the program.
class QtAppModuleUpdateDataAsExecutableInstaller : public QObject,
                                                   public ModuleUpdateDataInstaller,
                                                   public OperationProgress
{
    Q_OBJECT
public:
    QtAppModuleUpdateDataAsExecutableInstaller(const QString& installerPath, const QStringList& arguments, bool wait);
    ~QtAppModuleUpdateDataAsExecutableInstaller() override;

    bool install() override;
    std::shared_ptr<OperationProgress> progress() const override;
    std::string errorText() const override;
    bool restartRequired() const override { return true; }
    bool abort() override;

    QString installerPath() const { return m_installerPath; }
    QStringList arguments() const { return m_arguments; }

signals:
    // Carries an abort from the calling thread to the loop that install() is blocked in.
    void aborted();

private:
    void setResult(bool succeeded, const std::string& error);

    QString m_installerPath;
    QStringList m_arguments;
    bool m_wait;
    // Stays null until a watched install; a detached run never sets it.
    std::unique_ptr<QProcess> m_process;
    std::unique_ptr<QEventLoop> m_eventLoop;
    std::atomic<bool> m_succeeded{false};
    // Guards m_errorText alone; mutable so that the const errorText() can lock it.
    mutable std::mutex m_mutex;
    std::string m_errorText;
};
