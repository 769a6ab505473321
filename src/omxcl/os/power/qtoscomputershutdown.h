#pragma once

#include "os/power/omxqtcomputershutdowntype.h"

#include <QList>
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

    // The kinds (OmxQt::ComputerShutdownType values) the system said it can
    // carry out at the last check; none before the first answer.
    QList<int> availableKinds() const { return m_availableKinds; }

signals:
    void availableKindsChanged();

public slots:
    void perform(OmxQt::ComputerShutdownType st);
    void checkAvailableKinds();

private:
    std::unique_ptr<OsComputerShutdown> m_implementation;
    QList<int> m_availableKinds;
};
