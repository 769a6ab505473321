#pragma once

#include "qt/admintasksprocessor/admintaskprocessor.h"
#include "qt/admintasksprocessor/admintaskprograms.h"

class CreateProcessTaskProcessor;

// Runs an update's installer, then the program to start after it, then asks
// for the service's restart; the first failing step ends the task.
class UpdateAppTaskProcessor : public AdminTaskProcessor
{
    Q_OBJECT
public:
    explicit UpdateAppTaskProcessor(const AdminTaskPrograms& programs, QObject* parent = nullptr);

    void run(const AdminTask& task) override;

public slots:
    void onCreateProcessFinished();
    void onAfterUpdateCreateProcessFinished();

private:
    AdminTask subTask(const CreateProcessAdminTask& part) const;
    CreateProcessTaskProcessor* startSubTask(const CreateProcessAdminTask& part, void (UpdateAppTaskProcessor::*then)());

    AdminTaskPrograms m_programs;
    AdminTask m_task;
};
