#pragma once

#include "os/power/omxqtcomputershutdowntype.h"

#include <QObject>

#include <memory>

class OsComputerShutdown;

// Shuts the computer down, suspends or hibernates it. Calls from other
// threads are re-posted to the object's thread.
class QtOsComputerShutdown : public QObject
{
    Q_OBJECT
public:
    explicit QtOsComputerShutdown(QObject* parent = nullptr);
    // Takes the implementation over.
    QtOsComputerShutdown(OsComputerShutdown* implementation, QObject* parent = nullptr);
    ~QtOsComputerShutdown() override;

public slots:
    void perform(OmxQt::ComputerShutdownType st);

private:
    std::unique_ptr<OsComputerShutdown> m_implementation;
};
