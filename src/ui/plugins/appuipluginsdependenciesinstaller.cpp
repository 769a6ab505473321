/*
 * Works through a queue of missing components, whose first entry is the one being installed.
 * installMissingDeps() fills the queue and startHead() starts the first entry;
 * onCurrentInstallerChanged() then removes it when done and starts the next, or ends the run on a
 * failure. A run that has started ends in finish(), which resets the state and reports the result.
 * An empty error text means everything was installed, so the code takes care to have an error set
 * whenever something was left out.
 */
#include "appuipluginsdependenciesinstaller.h"

#include "appabstractplugininfo.h"
#include "appabstractpluginsmanager.h"
#include "appabstracterrortostring.h"
#include "apppluginrequirements.h"
#include "qt/misc/abstractdependencyinstallmanager.h"
#include "qt/misc/complexdependencymanager.h"
#include "qtapplogstream.h"

#include <QCoreApplication>

namespace {

QString depsStageText(int stage)
{
    if (stage == AbstractDependencyInstallManager::Downloading)
        return QCoreApplication::translate("QObject", "Downloading...");
    if (stage == AbstractDependencyInstallManager::Installing)
        return QCoreApplication::translate("QObject", "Installing...");
    return {};
}

// Both parts must match; code 4 under another category does not count as a cancellation.
bool isCancellation(const AbstractError& error) { return error.category == "GenericError" && error.code == 4; }

} // namespace

AppUiPluginsDependenciesInstaller::AppUiPluginsDependenciesInstaller(
    QSharedPointer<AppAbstractPluginsManager> pluginsManager,
    QSharedPointer<AbstractDependencyManager> dependencyManager, QObject* parent)
    : QObject(parent), m_pluginsManager(std::move(pluginsManager)), m_dependencyManager(std::move(dependencyManager))
{
    // Without runtime managers every component is missing and has no installer.
    if (!m_dependencyManager)
        m_dependencyManager = QSharedPointer<ComplexDependencyManager>::create();
}

// Cuts the connections while the members still exist; QObject's own destructor would do it only
// after they are gone.
AppUiPluginsDependenciesInstaller::~AppUiPluginsDependenciesInstaller() { disconnectCurrent(); }

QString AppUiPluginsDependenciesInstaller::error() const
{
    if (!m_error.isError())
        return {};
    // A cancellation has no text of its own, and an empty text reads as
    // "everything installed".
    if (isCancellation(m_error))
        return tr("Cancelled");
    return AppAbstractErrorToString().toString(m_error, false);
}

bool AppUiPluginsDependenciesInstaller::hasInstallerForMissingDependencies(QString distributivePath) const
{
    AbstractError error;
    const auto info = m_pluginsManager->queryInfo(distributivePath, error);
    // A package whose information cannot be read counts as having no installer; the error itself
    // is dropped.
    return info && hasInstallerForAllMissing(*info, *m_dependencyManager);
}

void AppUiPluginsDependenciesInstaller::installMissingDeps(QString distributivePath)
{
    // One run at a time. The refusal carries the path of the refused package and leaves the
    // current run and its error property untouched.
    if (m_running) {
        emit finishedInstallingDeps(distributivePath, QStringLiteral("Unexpected error"));
        return;
    }
    AbstractError error;
    const auto info = m_pluginsManager->queryInfo(distributivePath, error);
    if (!info) {
        // Without a substitute error the text below would be empty and the failed query would read
        // as success.
        if (!error.isError())
            error = genericError(1, "appuipluginsdependenciesinstaller,67");
        setError(error);
        emit finishedInstallingDeps(distributivePath, this->error());
        return;
    }
    // The false asks for the complete list rather than the first missing entry.
    const QList<DependencyInfo> missing = missingDependencies(*info, *m_dependencyManager, false);
    // Nothing to install counts as success at once, without the running property ever changing for
    // this request.
    if (missing.isEmpty()) {
        emit finishedInstallingDeps(distributivePath, QString());
        return;
    }
    // Must precede startHead(): onCurrentInstallerChanged() ignores reports while m_running is
    // false, and an installer may report from within install().
    m_running = true;
    emit runningChanged();
    setError(AbstractError());
    m_dropped = false;
    m_distributivePath = distributivePath;
    m_queue = missing;
    startHead();
}

void AppUiPluginsDependenciesInstaller::startHead()
{
    // A reference into m_queue, so it must not be used after the queue is cleared or shortened.
    // The failure branch below builds its text from it first.
    const DependencyInfo& head = m_queue.first();
    // Should the manager hand out the same installer again, leftover connections would deliver
    // each signal twice.
    disconnectCurrent();
    m_currentInstaller = m_dependencyManager->installer(head);
    if (!m_currentInstaller) {
        // Python on Linux comes from the system's packages: nothing to run.
        OMX_LOG_DEFAULT << "[AppUiPluginsDependenciesInstaller]: no installer for " << head.name;
        setError(genericError(6, "appuipluginsdependenciesinstaller,94",
                              (head.name + QStringLiteral(" cannot be installed automatically")).toStdString()));
        // The remaining components are not tried either, even if they have installers.
        m_queue.clear();
        finish(error());
        return;
    }
    AbstractDependencyInstallManager* installer = m_currentInstaller.data();
    connect(installer, &AbstractDependencyInstallManager::changed, this,
            &AppUiPluginsDependenciesInstaller::onCurrentInstallerChanged);
    connect(installer, &AbstractDependencyInstallManager::progress, this,
            &AppUiPluginsDependenciesInstaller::onCurrentInstallerProgressChanged);
    // The installer's own name for the component wins; the name from the dependency is the
    // fallback.
    QString name = installer->component().name;
    if (name.isEmpty())
        name = head.name;
    if (name != m_componentName) {
        m_componentName = name;
        emit componentNameChanged();
    }
    const QUrl icon = m_dependencyManager->dependencyIconUrl(head);
    if (icon != m_componentIconUrl) {
        m_componentIconUrl = icon;
        emit componentIconUrlChanged();
    }
    setProgress(-1);
    updateStage();
    // Comes last because a report during the call can already finish this component and start the
    // next one, which changes the queue, the current installer and the properties set above.
    installer->install();
}

void AppUiPluginsDependenciesInstaller::updateStage()
{
    const int stage = m_currentInstaller ? m_currentInstaller->stage() : 0;
    const QString text = depsStageText(stage);
    if (text != m_stage) {
        m_stage = text;
        emit stageChanged();
    }
    // With several entries queued the later ones can be dropped at any time; a single entry can be
    // stopped just while it downloads. For example, installing the first of three can be aborted,
    // installing the last one cannot.
    setCanAbort(m_queue.size() > 1 || stage == AbstractDependencyInstallManager::Downloading);
}

void AppUiPluginsDependenciesInstaller::onCurrentInstallerChanged()
{
    // Drops reports that come after the run has ended or from an installer that is no longer the
    // current one.
    if (!m_running || sender() != m_currentInstaller.data())
        return;
    const int state = m_currentInstaller->stageState();
    const int stage = m_currentInstaller->stage();
    if (state == AbstractDependencyInstallManager::Failed) {
        AbstractError failure = m_currentInstaller->error();
        // A failure that names no error gets a generic one, otherwise finish() would report an
        // empty text.
        if (!failure.isError())
            failure = genericError(1, "appuipluginsdependenciesinstaller,141");
        setError(failure);
        m_queue.clear();
        finish(error());
    } else if (stage == AbstractDependencyInstallManager::Installing &&
               state == AbstractDependencyInstallManager::Finished) {
        // A finished download is not the end of a component; it takes the else branch and just
        // refreshes the stage. Here the installation itself is done: a queue of A and B becomes B,
        // and startHead() begins it.
        disconnectCurrent();
        m_queue.removeFirst();
        if (!m_queue.isEmpty()) {
            startHead();
        } else {
            // The components left finished well, but abort() removed others. With A, B and C
            // queued and an abort while A installs, A completes and the run still ends with an
            // error.
            if (m_dropped)
                setError(genericErrorFromSource("appuipluginsdependenciesinstaller,153"));
            finish(error());
        }
    } else {
        updateStage();
    }
}

void AppUiPluginsDependenciesInstaller::onCurrentInstallerProgressChanged(int progress)
{
    if (sender() == m_currentInstaller.data())
        setProgress(progress);
}

void AppUiPluginsDependenciesInstaller::abort()
{
    if (!m_running || !m_canAbort || m_aborting)
        return;
    // The first entry stays, as it is the one in work and onCurrentInstallerChanged() removes it
    // on completion.
    if (m_queue.size() > 1) {
        m_queue.erase(m_queue.begin() + 1, m_queue.end());
        m_dropped = true;
    }
    // Set before the installer is told: if it reports the end from within abort(), finish() clears
    // the flag, and setting it afterwards would leave it stuck at true.
    m_aborting = true;
    emit abortingChanged();
    // An installation already in progress is left to complete; the abort then affects the dropped
    // entries alone.
    if (m_currentInstaller && m_currentInstaller->stage() == AbstractDependencyInstallManager::Downloading)
        m_currentInstaller->abort();
}

void AppUiPluginsDependenciesInstaller::setError(const AbstractError& error)
{
    // Compares field by field so that setting an equal error, such as clearing one that is already
    // clear, sends no signal.
    const bool same = error.code == m_error.code && error.category == m_error.category &&
                      error.source == m_error.source && error.description == m_error.description;
    if (same)
        return;
    m_error = error;
    emit errorChanged();
}

void AppUiPluginsDependenciesInstaller::setProgress(int progress)
{
    if (progress == m_progress)
        return;
    m_progress = progress;
    emit progressChanged();
}

void AppUiPluginsDependenciesInstaller::setCanAbort(bool canAbort)
{
    if (canAbort == m_canAbort)
        return;
    m_canAbort = canAbort;
    emit canAbortChanged();
}

void AppUiPluginsDependenciesInstaller::finish(const QString& errorText)
{
    if (m_aborting) {
        m_aborting = false;
        emit abortingChanged();
    }
    setCanAbort(false);
    setProgress(-1);
    if (m_running) {
        m_running = false;
        emit runningChanged();
    }
    // The state is reset before the signal, so a slot may call installMissingDeps() straight away.
    // The path is moved to a local first, as such a call overwrites the member.
    const QString path = std::exchange(m_distributivePath, QString());
    emit finishedInstallingDeps(path, errorText);
}

void AppUiPluginsDependenciesInstaller::disconnectCurrent()
{
    // Removes the connections from this installer to this object and leaves those to other
    // receivers alone.
    if (m_currentInstaller)
        disconnect(m_currentInstaller.data(), nullptr, this, nullptr);
}
