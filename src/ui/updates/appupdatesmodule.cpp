/*
 * Builds and tears down the objects behind program updates, and finds out whether this
 * installation has replaced the previous major version. Initialization goes in a fixed order: the
 * optional version check, the trust settings, the statistics, the updates manager, the parcel
 * manager and last the scheduled checks, which use what was built before them. Shutting down
 * releases them in the opposite order. The version check runs migrator as a child process, with a
 * limit on both its time and its output, and records in the misc data that it was done.
 */
#include "appupdatesmodule.h"

#include <utility>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>

#include "app/qt/qtapptelemetrysender.h"
#include "app/qt/qtqobjectstracker.h"
#include "appfeatures.h"
#include "appfeaturesmanager.h"
#include "appimportermarker.h"
#include "appmiscdata.h"
#include "appqsettings.h"
#include "appsettingsmanager.h"
#include "appupdateschecksmanager.h"
#include "appupdatesmanager.h"
#include "appupdatesparcelmanager.h"
#include "appversion.h"
#include "commonappcorehelper.h"
#include "portableversionmanager.h"
#include "qt/misc/shutdown/qtappmodulemanager.h"
#include "qtapplogstream.h"
#include "update/qt/codesignatureverifier.h"
#include "update/qt/installationsignaturesettings.h"

namespace {

// More than any version text; the rest is not read.
constexpr qint64 MigratorOutputLimit = 4096;

// Registers the object with the tracker and takes ownership of it. The last reference deletes it
// at once, in whichever thread drops it, so this suits only objects whose last reference goes in
// their own thread.
template<typename T>
QSharedPointer<T> tracked(T* object)
{
    return QSharedPointer<T>(trackQObject(object));
}

} // namespace

AppUpdatesModule::AppUpdatesModule(Sources sources, QObject* parent)
    : QtAbstractModule(parent), m_sources(std::move(sources))
{
}

AppUpdatesModule::~AppUpdatesModule() = default;

void AppUpdatesModule::initialize(bool init)
{
    // Paired with the call at the end, which marks the initialization or shutdown as finished; a
    // new path through this method must reach both.
    setInitializeRunning(true, init);
    OMX_LOG_DEFAULT << "[AppUpdatesModule]: initialize(" << int(init) << ") started";
    if (init) {
        // This blocks until migrator answers or its time is up, which is why the caller can put it
        // off.
        if (!m_sources.previousVersionCheckLater)
            checkPreviousVersionNow();
        const QDir programDir(m_sources.programDir.isEmpty() ? QCoreApplication::applicationDirPath()
                                                             : m_sources.programDir);
        // Trust comes before the managers, so it is already set when retryFailedInstalls() below
        // runs.
        applyTrust(programDir.path());
        // The Network thread's online check may hold the last reference: the
        // object still goes in this thread, where its timers are.
        stats = QSharedPointer<StatsToSendWithAutoUpdate>(trackQObject(new StatsToSendWithAutoUpdate(m_sources.stats)),
                                                          &QObject::deleteLater);
        updatesManager = tracked(new AppUpdatesManager(m_sources.core, m_sources.moduleManager,
                                                       m_sources.downloadFactory, stats, programDir));
        parcelManager = tracked(new AppUpdatesParcelManager);
        // Connected before the scheduled checks exist, so the parcel of their first reply already
        // has a receiver.
        connect(updatesManager.data(), &QtAppUpdatesManager::parcel, parcelManager.data(),
                &AppUpdatesParcelManager::parseParcel);
        checksManager = tracked(new AppUpdatesChecksManager(m_sources.core->settingsManager(),
                                                            m_sources.stats.loadManager, updatesManager, stats));
        QStringList names;
        // Fills names with the modules whose installation has to wait for the program to exit; an
        // empty list leaves m_needExit as it was.
        updatesManager->retryFailedInstalls(names);
        if (!names.isEmpty()) {
            OMX_LOG_DEFAULT << "[AppUpdatesModule]: an installation waits for the exit: " << names.join(", ");
            m_needExit = true;
        }
        if (const auto features = m_sources.core->featuresManager())
            features->addFeature(AppFeatures::Updates);
    } else {
        // The checks manager goes first, because it was given the updates manager and the
        // statistics. Each reset drops only this module's reference, so an object shared elsewhere
        // lives on.
        checksManager.reset();
        parcelManager.reset();
        updatesManager.reset();
        stats.reset();
    }
    OMX_LOG_DEFAULT << "[AppUpdatesModule]: initialize(" << int(init) << ") finished";
    setInitializeRunning(false, init);
}

void AppUpdatesModule::applyTrust(const QString& programDir) const
{
    // Without a trust file no installer's signature passes, so no update
    // installs. The user's own settings name one, else the installation's.
    const auto ini = m_sources.core->qsettings();
    // A trust file named here wins outright: the installation's settings are then not read, and
    // its signer names are not applied either.
    const QString trust = ini ? ini->value(QStringLiteral("updatesTrustFile")).toString() : QString();
    if (!trust.isEmpty()) {
        CodeSignatureSettings::setTrustFile(trust);
        return;
    }
    InstallationSignatureSettings installation;
    if (!installation.read(programDir) || installation.trustFile.isEmpty())
        return;
    CodeSignatureSettings::setTrustFile(installation.trustFile);
    // An empty list leaves the signer names as they are.
    if (!installation.installerSignerNames.isEmpty())
        CodeSignatureSettings::setInstallerSignerNames(installation.installerSignerNames);
    OMX_LOG_DEFAULT << "[AppUpdatesModule]: updates are checked against " << installation.trustFile;
}

// Returns what migrator printed as one line of text, or an empty text if it did not start or did
// not end in time.
QString AppUpdatesModule::migratorOutput(const QString& program)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program,
                  {QString::fromLatin1(AppImporterMarker), QStringLiteral("--printVlt5Setting=ExpectingUpdateToVersion")},
                  QIODevice::ReadOnly);
    if (!process.waitForStarted())
        return QString();
    // Read as it comes, so a flood stays bounded; a hung migrator must not
    // hold the start, so it is ended at the bound.
    QByteArray output;
    // The time starts to count once the process has started; waiting for the start has its own
    // limit in QProcess.
    QDeadlineTimer deadline(m_sources.migratorTimeoutMs);
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        // Each wait lasts 100 ms at most, and less near the deadline, so the loop looks at the
        // state and the time again soon even when nothing is printed.
        process.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 100)));
        const QByteArray chunk = process.readAll();
        // Everything is read so that the pipe drains, but only what fits is kept: with 4000 bytes
        // held and a chunk of 500, the first 96 are added and the rest is dropped.
        output += chunk.left(qMax<qint64>(0, MigratorOutputLimit - output.size()));
    }
    if (process.state() != QProcess::NotRunning) {
        OMX_LOG_DEFAULT << "migrator did not answer within " << m_sources.migratorTimeoutMs << " ms and was ended";
        process.kill();
        // The killed process is waited for, so that the QProcess is not destroyed while it still
        // runs.
        process.waitForFinished();
        return QString();
    }
    // Takes what arrived between the last read in the loop and the end of the process, under the
    // same limit.
    const QByteArray rest = process.readAll();
    output += rest.left(qMax<qint64>(0, MigratorOutputLimit - output.size()));
    // simplified() drops the line break at the end, which would otherwise spoil the exact
    // comparison with the version text.
    return QString::fromUtf8(output).simplified();
}

void AppUpdatesModule::checkPreviousVersionNow()
{
    // exchange() sets the flag and returns its old value, so a second call leaves here, even if
    // the first one found nothing to check.
    if (std::exchange(m_previousVersionChecked, true))
        return;
    checkPreviousVersion();
}

void AppUpdatesModule::checkPreviousVersion()
{
    const auto& core = m_sources.core;
    const auto portable = core->portableVersionManager();
    const auto miscData = core->miscData();
    // A portable copy, missing misc data or a check already recorded all leave
    // replacedPreviousVersion unchanged, and migrator is not run.
    if ((portable && portable->isPortable()) || !miscData
        || miscData->isThisVersionTaskPerformed(PreviousVersionCheckedTask))
        return;
    OMX_LOG_DEFAULT << "Checking if we have replaced VLT5...";
    const QString programDir =
        m_sources.programDir.isEmpty() ? QCoreApplication::applicationDirPath() : m_sources.programDir;
    const QString text = migratorOutput(QDir(programDir).absoluteFilePath(QStringLiteral("migrator")));
    OMX_LOG_DEFAULT << "VLT5 expecting version: " << text;
    // An empty text means no answer and never counts as a match.
    if (!text.isEmpty() && text == appVersionString()) {
        OMX_LOG_DEFAULT << "Yes, we have replaced VLT5";
        replacedPreviousVersion = true;
        if (m_sources.telemetry) {
            // The id is taken here, before the call is handed over, so ids follow the order of the
            // requests; without a counter it is 0.
            const qint64 id = m_sources.nextTelemetryEventId ? (*m_sources.nextTelemetryEventId)++ : 0;
            // Runs in the sender's own thread: directly if that is this one, else through its
            // event loop. The captured pointer keeps the sender alive until then.
            QMetaObject::invokeMethod(m_sources.telemetry.data(), [sender = m_sources.telemetry, id] {
                sender->send(id, true, QStringLiteral("update"), QStringLiteral("vlt5UpdatedToVlt6"), QString());
            });
        }
    } else {
        OMX_LOG_DEFAULT << "No, we have not replaced VLT5";
    }
    // Recorded for either answer, so a "no" or a timeout is not followed by another run of
    // migrator on the next start.
    miscData->addThisVersionTaskPerformed(PreviousVersionCheckedTask);
}
