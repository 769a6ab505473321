#pragma once

#include "update/qt/abstractqtappupdatemanagerspersiststatesmanager.h"
#include "update/qt/abstractqtappupdatepersiststatesmanager.h"
#include "update/qt/moduleupdatemanagercustomizer.h"
#include "update/qt/moduleupdatemanagerserializer.h"
#include "update/qt/moduleupdatercore.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSharedPointer>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

// Holds the application's updatable modules, turns their managers' state into
// signals by polling while a stage runs or a task waits (each change of a
// manager starts the poll), records check times and progress, chains
// automatic updates and retries failed installations at start.
class QtAppUpdatesManager : public QObject
{
    Q_OBJECT
public:
    struct AddUpdaterParams
    {
        std::unique_ptr<ModuleUpdateManagerCustomizer> customizer;
        std::unique_ptr<ModuleUpdateManagerSerializer> serializer;
        std::shared_ptr<ModuleManager> moduleManager;
        std::unique_ptr<BaseUpdateTargetModuleDetails> moduleDetails;
    };
    using Clock = std::function<QDateTime()>;

    QtAppUpdatesManager(QSharedPointer<AbstractQtAppUpdatePersistStatesManager> updatesStates,
                        QSharedPointer<AbstractQtAppUpdateManagersPersistStatesManager> managersStates,
                        QObject* parent = nullptr);
    ~QtAppUpdatesManager() override;

    void addUpdater(AddUpdaterParams params);
    ModuleUpdaterCore* updaterCore(const QString& moduleName) const;
    QStringList moduleNames() const;
    QSharedPointer<AbstractQtAppUpdatePersistStatesManager> updatesStates() const { return m_updatesStates; }
    void retryFailedInstalls(QStringList& waitingForExit);

    bool installUpdatesAutomatically() const { return m_installUpdatesAutomatically; }
    void setInstallUpdatesAutomatically(bool on) { m_installUpdatesAutomatically = on; }
    bool restartAfterAutomaticInstall() const { return m_restartAfterAutomaticInstall; }

    // Tests drive time by hand.
    void setClock(Clock clock) { m_clock = std::move(clock); }
    void setPollInterval(int ms) { m_timer.setInterval(ms); }
    bool isPolling() const { return m_timer.isActive(); }

signals:
    void updateManagerStateChanged(const QString& moduleName);
    void parcel(const QString& moduleName, const QString& parcel);

public slots:
    void abortAll();
    // For a change no stage announces (a reset): polls until it is seen.
    void pollSoon();

private slots:
    void onTimer();

private:
    struct UpdaterEntry
    {
        std::shared_ptr<ModuleUpdaterCore> core;
        int stage = 0;
        int state = 0;
        quint64 rangeStart = 0;
        quint64 rangeEnd = 0;
        quint64 value = 0;
    };

    void onStateChange(const QString& moduleName, ModuleUpdaterCore* core);
    bool anyWorking() const;

    bool m_installUpdatesAutomatically = true;
    bool m_restartAfterAutomaticInstall = true;
    QSharedPointer<AbstractQtAppUpdatePersistStatesManager> m_updatesStates;
    QSharedPointer<AbstractQtAppUpdateManagersPersistStatesManager> m_managersStates;
    QHash<QString, UpdaterEntry> m_updaters;
    bool m_resumingInstalls = false;
    QTimer m_timer;
    Clock m_clock;
};
