#pragma once

#include "settings/abstractuidownloadspowermanagement.h"

#include <QSharedPointer>

class AbstractDownloadsTracker;
class QtOsComputerShutdown;

// Power management over a downloads tracker. Without a shutdown object (a
// user interface on another process's engine) it never asks and never shuts
// anything down. Nothing is persisted.
class LocalUiDownloadsPowerManagement : public AbstractUiDownloadsPowerManagement
{
    Q_OBJECT
public:
    LocalUiDownloadsPowerManagement(QSharedPointer<AbstractDownloadsTracker> tracker,
                                    QSharedPointer<QtOsComputerShutdown> shutdown, QObject* parent = nullptr);
    ~LocalUiDownloadsPowerManagement() override;

    bool shutdownComputerWhenDownloadsFinished() const override;
    void setShutdownComputerWhenDownloadsFinished(bool value) override;
    OmxQt::ComputerShutdownType shutdownType() const override;
    void setShutdownType(OmxQt::ComputerShutdownType type) override;
    QVariantList availableShutdownTypes() const override;

public slots:
    void shutdownAccepted(bool accepted) override;
    void checkAvailableShutdownTypes() override;

protected slots:
    void onAllDownloadsFinished();

private:
    QSharedPointer<AbstractDownloadsTracker> m_tracker;
    QSharedPointer<QtOsComputerShutdown> m_shutdown;
    bool m_shutdownWhenFinished = false;
    OmxQt::ComputerShutdownType m_shutdownType = OmxQt::ShutdownComputer;
};
