#pragma once

#include "os/power/omxqtcomputershutdowntype.h"

#include <QObject>

// Shutting the computer down, suspending or hibernating it once the
// downloads are done, after the user confirmed it.
class AbstractUiDownloadsPowerManagement : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool shutdownComputerWhenDownloadsFinished READ shutdownComputerWhenDownloadsFinished WRITE
                   setShutdownComputerWhenDownloadsFinished NOTIFY shutdownComputerWhenDownloadsFinishedChanged)
    Q_PROPERTY(OmxQt::ComputerShutdownType shutdownType READ shutdownType WRITE setShutdownType NOTIFY
                   shutdownTypeChanged)
public:
    explicit AbstractUiDownloadsPowerManagement(QObject* parent = nullptr);
    ~AbstractUiDownloadsPowerManagement() override;

    virtual bool shutdownComputerWhenDownloadsFinished() const = 0;
    virtual void setShutdownComputerWhenDownloadsFinished(bool value) = 0;
    virtual OmxQt::ComputerShutdownType shutdownType() const = 0;
    virtual void setShutdownType(OmxQt::ComputerShutdownType type) = 0;

signals:
    void shutdownComputerWhenDownloadsFinishedChanged();
    void shutdownTypeChanged();
    // The user interface clears the flag itself after answering.
    void shutdownConfirmationRequired();

public slots:
    virtual void shutdownAccepted(bool accepted) = 0;
};
