#pragma once

#include "os/power/omxqtcomputershutdowntype.h"

#include <QObject>
#include <QVariantList>

// Shutting the computer down, suspending or hibernating it once the
// downloads are done, after the user confirmed it.
class AbstractUiDownloadsPowerManagement : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool shutdownComputerWhenDownloadsFinished READ shutdownComputerWhenDownloadsFinished WRITE
                   setShutdownComputerWhenDownloadsFinished NOTIFY shutdownComputerWhenDownloadsFinishedChanged)
    Q_PROPERTY(OmxQt::ComputerShutdownType shutdownType READ shutdownType WRITE setShutdownType NOTIFY
                   shutdownTypeChanged)
    Q_PROPERTY(QVariantList availableShutdownTypes READ availableShutdownTypes NOTIFY availableShutdownTypesChanged)
public:
    explicit AbstractUiDownloadsPowerManagement(QObject* parent = nullptr);
    ~AbstractUiDownloadsPowerManagement() override;

    virtual bool shutdownComputerWhenDownloadsFinished() const = 0;
    virtual void setShutdownComputerWhenDownloadsFinished(bool value) = 0;
    virtual OmxQt::ComputerShutdownType shutdownType() const = 0;
    virtual void setShutdownType(OmxQt::ComputerShutdownType type) = 0;
    // The types the system can carry out now, as its last answer said; none
    // where nobody asks the system.
    virtual QVariantList availableShutdownTypes() const { return {}; }

signals:
    void shutdownComputerWhenDownloadsFinishedChanged();
    void shutdownTypeChanged();
    void availableShutdownTypesChanged();
    // The user interface clears the flag itself after answering.
    void shutdownConfirmationRequired();

public slots:
    virtual void shutdownAccepted(bool accepted) = 0;
    // Asks the system again; availableShutdownTypesChanged() follows a change.
    virtual void checkAvailableShutdownTypes() {}
};
