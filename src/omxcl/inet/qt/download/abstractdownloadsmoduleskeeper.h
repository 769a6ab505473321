#pragma once

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QSharedPointer>
#include <QStringList>

class AbstractDownloadModule;

// The live downloads modules by uid, with the uids in the order in which
// modules are asked about a source (highest priority first). Any thread.
class AbstractDownloadsModulesKeeper : public QObject
{
    Q_OBJECT
public:
    using ModulePtr = QSharedPointer<AbstractDownloadModule>;

    explicit AbstractDownloadsModulesKeeper(QObject* parent = nullptr);
    ~AbstractDownloadsModulesKeeper() override;

    // Replaces a module of the same uid; the uid order waits for onFinishedAddingModules.
    void addModule(const ModulePtr& module);
    void onFinishedAddingModules();
    bool containsModule(const QString& uid) const;
    ModulePtr module(const QString& uid) const;
    QStringList modulesUids() const;

    // Takes the other keeper's modules whose uids are new here.
    void unite(const AbstractDownloadsModulesKeeper* other);
    // Drops every uid the other keeper holds, whatever module is kept under it.
    void subtract(const AbstractDownloadsModulesKeeper* other);

signals:
    // After modules were added (a plug-in that loaded late): from the adding thread, no lock held.
    void modulesAdded();

private:
    QHash<QString, ModulePtr> modules() const;
    void addModule(const ModulePtr& module, const QMutexLocker<QMutex>& lock);
    void onFinishedAddingModules(const QMutexLocker<QMutex>& lock);

    mutable QMutex m_mutex;
    QStringList m_uids;
    QHash<QString, ModulePtr> m_modules;
};
