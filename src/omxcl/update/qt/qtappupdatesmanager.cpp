#include "update/qt/qtappupdatesmanager.h"

#include "qtapplogstream.h"
#include "update/qt/asyncmoduleupdatemanager.h"
#include "update/qt/moduleupdatemanager.h"
#include "update/qt/qtappmoduleupdatemanagerserializer.h"
#include "update/qt/qtupdate.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QThread>

namespace {

constexpr quint32 kInstallFailedFlag = 1;

void readProgress(const BaseModuleUpdateManager* m, quint64& start, quint64& end, quint64& value)
{
    auto p = m->currentProgress();
    start = p ? p->minimum() : 0;
    end = p ? p->maximum() : 0;
    value = p ? p->value() : 0;
}

} // namespace

QtAppUpdatesManager::QtAppUpdatesManager(QSharedPointer<AbstractQtAppUpdatePersistStatesManager> updatesStates,
                                         QSharedPointer<AbstractQtAppUpdateManagersPersistStatesManager> managersStates,
                                         QObject* parent)
    : QObject(parent), m_updatesStates(std::move(updatesStates)), m_managersStates(std::move(managersStates)),
      m_timer(this), m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
    m_timer.setInterval(300);
    connect(&m_timer, &QTimer::timeout, this, &QtAppUpdatesManager::onTimer);
}

QtAppUpdatesManager::~QtAppUpdatesManager()
{
    m_updatesStates.reset();
    m_managersStates.reset();
    // Each core aborts and joins its manager's worker.
    m_updaters.clear();
}

void QtAppUpdatesManager::addUpdater(AddUpdaterParams params)
{
    if (!params.serializer)
        params.serializer = std::make_unique<QtAppModuleUpdateManagerSerializer>(m_managersStates, params.moduleManager);
    auto inner = std::make_unique<ModuleUpdateManager>(std::move(params.customizer), std::move(params.serializer));
    auto async = std::make_unique<AsyncModuleUpdateManager>(std::move(inner));
    async->persistState(false);
    auto moduleManager = params.moduleManager;
    auto core = std::make_shared<ModuleUpdaterCore>(std::move(async), moduleManager, std::move(params.moduleDetails));
    const QString name = moduleManager ? QString::fromStdString(moduleManager->name()) : QString();

    auto updatesStates = m_updatesStates;
    Clock clock = m_clock;
    core->hooks().add([updatesStates, moduleManager, clock](BaseModuleUpdateManager* m) {
        const QString moduleName = moduleManager ? QString::fromStdString(moduleManager->name()) : QString();
        if (m->stage() == QtUpdate::CheckUpdates && updatesStates) {
            QtAppUpdatePersistState s = updatesStates->state(moduleName);
            const QDateTime now = clock();
            switch (m->state()) {
            case QtUpdate::InProgress:
                s.lastCheckTime = now;
                break;
            case QtUpdate::Failed:
                s.lastFailedCheckTime = now;
                break;
            case QtUpdate::Finished:
                s.lastSuccCheckTime = now;
                break;
            default:
                return;
            }
            if (!updatesStates->updateState(moduleName, s))
                OMX_LOG_DEFAULT << "[QtAppUpdatesManager]: ASSERTION FAILED: updatesStates->updateState(moduleName, s)";
        }
        m->persistState(true);
    });
    // From the stage's thread; the cores, and so their hooks, end before this object.
    core->hooks().add([this](BaseModuleUpdateManager*) {
        QMetaObject::invokeMethod(this, &QtAppUpdatesManager::pollSoon, Qt::QueuedConnection);
    });
    QPointer<QtAppUpdatesManager> self(this);
    core->hooks().add([self, name](BaseModuleUpdateManager* m) {
        if (m->stage() != QtUpdate::CheckUpdates || m->state() != QtUpdate::Finished || !self)
            return;
        auto info = m->updateInfo();
        if (info && !info->parcel.empty())
            emit self->parcel(name, QString::fromStdString(info->parcel));
    });

    UpdaterEntry entry;
    entry.core = core;
    readProgress(core->manager(), entry.rangeStart, entry.rangeEnd, entry.value);
    m_updaters.insert(name, entry);
    // A stored state is read without a change announced: the first poll tells it.
    pollSoon();
}

void QtAppUpdatesManager::pollSoon()
{
    if (!m_timer.isActive())
        m_timer.start();
}

bool QtAppUpdatesManager::anyWorking() const
{
    for (const auto& e : m_updaters) {
        const BaseModuleUpdateManager* m = e.core->manager();
        const auto* async = dynamic_cast<const AsyncModuleUpdateManager*>(m);
        if (m->state() == QtUpdate::InProgress || (async && async->isBusy()))
            return true;
    }
    return false;
}

ModuleUpdaterCore* QtAppUpdatesManager::updaterCore(const QString& moduleName) const
{
    auto it = m_updaters.constFind(moduleName);
    return it == m_updaters.constEnd() ? nullptr : it->core.get();
}

QStringList QtAppUpdatesManager::moduleNames() const
{
    return m_updaters.keys();
}

void QtAppUpdatesManager::onTimer()
{
    // Cores stay alive through the signal handlers, which may add modules.
    QList<QPair<QString, std::shared_ptr<ModuleUpdaterCore>>> changed;
    for (auto it = m_updaters.begin(); it != m_updaters.end(); ++it) {
        const BaseModuleUpdateManager* m = it->core->manager();
        quint64 start, end, value;
        readProgress(m, start, end, value);
        const int stage = m->stage();
        const int state = m->state();
        if (stage == it->stage && state == it->state && start == it->rangeStart && end == it->rangeEnd &&
            value == it->value)
            continue;
        it->stage = stage;
        it->state = state;
        it->rangeStart = start;
        it->rangeEnd = end;
        it->value = value;
        changed.append({it.key(), it->core});
    }
    for (const auto& c : changed)
        onStateChange(c.first, c.second.get());
    // Idle, the poll woke the interface's thread three times a second for
    // nothing; a stage's progress moves without a change announced, so the
    // poll goes on while one runs.
    if (!anyWorking())
        m_timer.stop();
}

void QtAppUpdatesManager::onStateChange(const QString& moduleName, ModuleUpdaterCore* core)
{
    emit updateManagerStateChanged(moduleName);
    BaseModuleUpdateManager* m = core->manager();
    const int stage = m->stage();
    const int state = m->state();
    if (m_updatesStates && !m_resumingInstalls) {
        if (state == QtUpdate::Failed && (stage == QtUpdate::PreInstallCheck || stage == QtUpdate::InstallUpdates)) {
            auto s = m_updatesStates->state(moduleName);
            s.flags |= kInstallFailedFlag;
            m_updatesStates->updateState(moduleName, s);
        } else if (state == QtUpdate::Finished && stage == QtUpdate::InstallUpdates) {
            auto s = m_updatesStates->state(moduleName);
            s.flags &= ~kInstallFailedFlag;
            m_updatesStates->updateState(moduleName, s);
        }
    }
    if (m->initiator().first != QtUpdate::InitiatorAutomatic)
        return;
    if (stage == QtUpdate::CheckUpdates && state == QtUpdate::Finished && m->updatesAvailable() &&
        m->canDownloadUpdates() && m_installUpdatesAutomatically)
        m->downloadUpdates();
    else if (stage == QtUpdate::PostDownloadCheck && state == QtUpdate::Finished && m->updatesDownloaded() &&
             m->canInstallUpdates() && m_installUpdatesAutomatically)
        m->installUpdates();
    else if (stage == QtUpdate::InstallUpdates && state == QtUpdate::Finished && m_restartAfterAutomaticInstall &&
             core->moduleManager())
        core->moduleManager()->requestShutdown(1, false);
}

void QtAppUpdatesManager::retryFailedInstalls(QStringList& waitingForExit)
{
    if (!m_updatesStates)
        return;
    m_resumingInstalls = true;
    QStringList started;
    const auto names = moduleNames();
    for (const QString& name : names) {
        auto core = m_updaters.value(name).core;
        auto s = m_updatesStates->state(name);
        if (s.flags & kInstallFailedFlag) {
            s.flags &= ~kInstallFailedFlag;
            m_updatesStates->updateState(name, s);
            if (core->manager()->canInstallUpdates()) {
                core->installUpdates(QtUpdate::InitiatorAutomatic, 0);
                started.append(name);
            }
        }
    }
    for (const QString& name : names) {
        auto core = m_updaters.value(name).core;
        auto* async = dynamic_cast<AsyncModuleUpdateManager*>(core->manager());
        while (async && async->isBusy()) {
            QEventLoop loop;
            loop.processEvents(QEventLoop::AllEvents);
            QThread::msleep(10);
        }
    }
    for (const QString& name : started) {
        BaseModuleUpdateManager* m = m_updaters.value(name).core->manager();
        if (!m->updatesInstalled() && m->stage() == QtUpdate::PreInstallCheck) {
            m->setAutoInstall(true, 1);
            waitingForExit.append(name);
        }
    }
    m_resumingInstalls = false;
}

void QtAppUpdatesManager::abortAll()
{
    for (const auto& e : std::as_const(m_updaters)) {
        if (e.core->manager()->state() == QtUpdate::InProgress)
            e.core->manager()->abort();
    }
}
