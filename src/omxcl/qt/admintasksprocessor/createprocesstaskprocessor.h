/*
 * Declares the processor for one create-process task, which holds the vetting rules, the program's
 * copy and the process it waits for.
 */
#pragma once

#include <QPointer>
#include <QProcess>

#include <memory>

#include "qt/admintasksprocessor/admintaskprocessor.h"
#include "qt/admintasksprocessor/admintaskprograms.h"

// The forward declaration suffices for the unique_ptr because the destructor is defined in the
// .cpp, where the type is complete.
class AdminTaskProgramCopy;

// Starts a signed program with the service's rights, detached or waited for.
class CreateProcessTaskProcessor : public AdminTaskProcessor
{
    Q_OBJECT
public:
    explicit CreateProcessTaskProcessor(const AdminTaskPrograms& programs, QObject* parent = nullptr);
    ~CreateProcessTaskProcessor() override;

    void run(const AdminTask& task) override;

public slots:
    void onProcessFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void onProcessError(QProcess::ProcessError error);

private:
    void finish();

    AdminTaskPrograms m_programs;
    std::unique_ptr<AdminTaskProgramCopy> m_copy;
    // Set only for a waited-for program; it turns null once deleteLater() has taken effect, so the
    // destructor does not delete twice.
    QPointer<QProcess> m_process;
    bool m_reported = false;
};
