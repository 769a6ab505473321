/*
 * Offers QML one install run at a time, with properties that follow the component currently in
 * work. A caller may first ask hasInstallerForMissingDependencies(), then calls
 * installMissingDeps() and waits for finishedInstallingDeps(). The installers work asynchronously
 * and report through signals, and the private methods turn these reports into property changes.
 * Each property has a change signal that is sent when the value differs, which lets bindings
 * follow the run.
 */
#pragma once

#include "app/qt/abstracterror.h"
#include "qt/misc/dependencyinfo.h"

#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QUrl>

class AppAbstractPluginsManager;
class AbstractDependencyManager;
class AbstractDependencyInstallManager;

// Installs, one after the other, the runtime components a plug-in package
// lacks, and shows the one being installed to QML.
class AppUiPluginsDependenciesInstaller : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(QString componentName READ componentName NOTIFY componentNameChanged)
    Q_PROPERTY(QUrl componentIconUrl READ componentIconUrl NOTIFY componentIconUrlChanged)
    Q_PROPERTY(QString stage READ stage NOTIFY stageChanged)
    Q_PROPERTY(int progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool canAbort READ canAbort NOTIFY canAbortChanged)
    Q_PROPERTY(bool aborting READ aborting NOTIFY abortingChanged)
public:
    AppUiPluginsDependenciesInstaller(QSharedPointer<AppAbstractPluginsManager> pluginsManager,
                                      QSharedPointer<AbstractDependencyManager> dependencyManager,
                                      QObject* parent = nullptr);
    ~AppUiPluginsDependenciesInstaller() override;

    bool running() const { return m_running; }
    QString componentName() const { return m_componentName; }
    QUrl componentIconUrl() const { return m_componentIconUrl; }
    QString stage() const { return m_stage; }
    int progress() const { return m_progress; }
    // Built from m_error at each call, with a text of its own for a cancellation.
    QString error() const;
    bool canAbort() const { return m_canAbort; }
    bool aborting() const { return m_aborting; }

    Q_INVOKABLE bool hasInstallerForMissingDependencies(QString distributivePath) const;

signals:
    // An empty error means nothing is missing any more. It is also sent for requests that start no
    // run, in which case it is emitted before installMissingDeps() returns.
    void finishedInstallingDeps(QString distributivePath, QString error);
    void runningChanged();
    void componentNameChanged();
    void componentIconUrlChanged();
    void stageChanged();
    void progressChanged();
    void errorChanged();
    void canAbortChanged();
    void abortingChanged();

public slots:
    void installMissingDeps(QString distributivePath);
    // Has an effect only while canAbort is true and no abort is under way. It requests the end;
    // the run is over when finishedInstallingDeps() comes.
    void abort();

private slots:
    void onCurrentInstallerChanged();
    void onCurrentInstallerProgressChanged(int progress);

private:
    void startHead();
    void updateStage();
    void setError(const AbstractError& error);
    void setProgress(int progress);
    void setCanAbort(bool canAbort);
    // The common end of a started run, for success, failure and abort alike. The caller sets
    // m_error beforehand and passes its text.
    void finish(const QString& errorText);
    void disconnectCurrent();

    QSharedPointer<AppAbstractPluginsManager> m_pluginsManager;
    QSharedPointer<AbstractDependencyManager> m_dependencyManager;
    bool m_running = false;
    QString m_distributivePath;
    // The first entry is the component in work and stays until its installation is finished; the
    // rest are waiting.
    QList<DependencyInfo> m_queue;
    QString m_componentName;
    QUrl m_componentIconUrl;
    QString m_stage;
    // -1 while there is no figure, which is the case between runs and at the start of each
    // component.
    int m_progress = -1;
    AbstractError m_error;
    bool m_canAbort = false;
    bool m_aborting = false;
    // Components were dropped by abort: a run ending without error still
    // left them out.
    bool m_dropped = false;
    // Shares ownership so that the installer lives while it works, and serves to recognise the
    // sender of a report. It stays set after a run until the next component replaces it.
    QSharedPointer<AbstractDependencyInstallManager> m_currentInstaller;
};
