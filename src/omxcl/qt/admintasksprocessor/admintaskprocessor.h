#pragma once

#include <QObject>

#include "qt/admintasksprocessor/admintask.h"
#include "qt/admintasksprocessor/admintaskresult.h"

// One task the admin service runs; it reports once, through finished().
class AdminTaskProcessor : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void run(const AdminTask& task) = 0;

    const AdminTaskResult& result() const { return m_result; }

signals:
    void finished();
    // After finished(): the service should start again from its files.
    void restartRequested();

protected:
    // Every run starts from the task's type and id and no error.
    void beginResult(const AdminTask& task);

    AdminTaskResult m_result;
};
