/*
 * Takes one package from download to installed runtime as a state machine over m_stage and
 * m_state. install() starts the downloader; once it stops, onDownloaderRunning() checks the digest
 * and starts a launcher or a ZIP extractor; once that stops, onInstallerRunning() deletes the
 * package and lets the caller's check decide. Failures go through fail(), which keeps the stage
 * and marks it Failed, so that install() may start over. Both handlers ignore signals that do not
 * fit the current stage and state.
 */
#include "downloadandruninstaller.h"

#include "app/qt/qtqobjectstracker.h"
#include "core/quaziparchiveextractor.h"
#include "installerdownloader.h"
#include "installerlauncher.h"
#include "qt/misc/qtpathenvvarmanager.h"
#include "qt/misc/urlschemes.h"
#include "qtapplogstream.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

DownloadAndRunInstaller::DownloadAndRunInstaller(QString name, QString version, QUrl firstUrl, QUrl secondUrl,
                                                 Instructions instructions, bool refreshPath,
                                                 QSharedPointer<AbstractDownloadFactory> downloadFactory, Check check,
                                                 QSharedPointer<QtPathEnvVarManager> pathManager,
                                                 QByteArray sha256Hex, QString downloadFolder, QObject* parent)
    : AbstractDependencyInstallManager(parent),
      m_name(std::move(name)),
      m_version(std::move(version)),
      m_firstUrl(std::move(firstUrl)),
      m_secondUrl(std::move(secondUrl)),
      m_instructions(std::move(instructions)),
      m_refreshPath(refreshPath),
      m_check(std::move(check)),
      m_pathManager(refreshPath ? std::move(pathManager) : QSharedPointer<QtPathEnvVarManager>()),
      m_sha256(sha256Hex.trimmed().toLower())
{
    // Released where it lives, the factory's thread.
    m_downloader = QSharedPointer<InstallerDownloader>(
        trackQObject(new InstallerDownloader(m_firstUrl, m_secondUrl, downloadFactory, downloadFolder)),
        &QObject::deleteLater);
    connect(m_downloader.data(), &InstallerDownloader::running, this, &DownloadAndRunInstaller::onDownloaderRunning);
    connect(m_downloader.data(), &InstallerDownloader::progress, this,
            &DownloadAndRunInstaller::onDownloaderProgress);
}

DownloadAndRunInstaller::~DownloadAndRunInstaller()
{
    // deleteLater can leave the downloader alive past this destructor, so its signals are cut
    // first.
    if (m_downloader)
        m_downloader->disconnect(this);
}

QString DownloadAndRunInstaller::defaultDownloadFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/installers");
}

InstallerComponent DownloadAndRunInstaller::component() const
{
    return {m_name, m_version};
}

void DownloadAndRunInstaller::setStageState(int stage, int state)
{
    if (stage == m_stage && state == m_state)
        return;
    m_stage = stage;
    m_state = state;
    emit changed();
}

void DownloadAndRunInstaller::fail(const AbstractError& error, const char* what)
{
    OMX_LOG_DEFAULT << "[DownloadAndRunInstaller]: " << what << error;
    // Stored before changed() goes out, since a listener may read error() at once.
    m_error = error;
    setStageState(m_stage, Failed);
}

void DownloadAndRunInstaller::install()
{
    // A new run may begin at the start, after a failure or after a completed installation.
    // NotStarted is tested by stage alone because m_state starts out as Running.
    const bool idle = m_stage == NotStarted || m_state == Failed || (m_stage == Installing && m_state == Finished);
    if (!idle)
        return;
    // Entered before the check below, so that its failure is shown for the Downloading stage. A
    // digest of 63 characters fails there, and so does a second address that is given but not
    // https.
    setStageState(Downloading, Running);
    // Without a pinned digest and https addresses nothing downloaded may run.
    if (m_sha256.size() != 64 || !isHttpsUrl(m_firstUrl) || (!m_secondUrl.isEmpty() && !isHttpsUrl(m_secondUrl))) {
        fail(genericError(9, OMX_SOURCE, "unverifiable package source"), "download error: ");
        return;
    }
    m_downloader->download();
}

void DownloadAndRunInstaller::abort()
{
    // The state is not touched here: the handlers change it when the step reports that it has
    // stopped.
    if (m_stage == Downloading && m_state == Running)
        m_downloader->abort();
    else if (m_stage == Installing && m_state == Running && m_installStep)
        m_installStep->abort();
}

void DownloadAndRunInstaller::onDownloaderProgress(qint64 current, qint64 total)
{
    // An unknown size, with total at 0 or below, gives no progress and no division by zero; 30 of
    // 120 bytes gives 25.
    if (m_stage == Downloading && m_state == Running && total > 0)
        emit progress(int(current * 100 / total));
}

bool DownloadAndRunInstaller::packageMatchesPin(const QString& path) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Hashes from the device piece by piece, so the package is not held in memory whole; a read
    // error counts as a mismatch.
    if (!hash.addData(&file))
        return false;
    // toHex() writes lower case, which is why the constructor lowers the pinned digest.
    return hash.result().toHex() == m_sha256;
}

void DownloadAndRunInstaller::onDownloaderRunning(bool isRunning)
{
    if (isRunning || m_stage != Downloading || m_state != Running)
        return;
    const AbstractError downloadError = m_downloader->error();
    if (downloadError.isError()) {
        fail(downloadError, "download error: ");
        return;
    }
    m_packagePath = m_downloader->filePath();
    if (m_packagePath.isEmpty() || !packageMatchesPin(m_packagePath)) {
        QFile::remove(m_packagePath);
        fail(genericError(9, OMX_SOURCE, "package digest differs from the pinned one"), "download error: ");
        return;
    }
    setStageState(Downloading, Finished);

    if (m_installStep) {
        m_installStep->disconnect(this);
        m_installStep.reset();
    }
    QtSimpleRunningObjectWithResult* step = nullptr;
    if (m_instructions.kind == Instructions::Run) {
        // Sets exactly these rights, which leaves none to group and others; starting the file
        // needs the execute bit.
        QFile::setPermissions(m_packagePath, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        step = new InstallerLauncher(m_packagePath, m_instructions.arguments);
    } else {
        step = new QuazipArchiveExtractor(m_packagePath, m_instructions.folder);
    }
    m_installStep = QSharedPointer<QtSimpleRunningObjectWithResult>(trackQObject(step), &QObject::deleteLater);
    connect(step, &QtRunningObject::running, this, &DownloadAndRunInstaller::onInstallerRunning);
    setStageState(Installing, Running);
    emit progress(-1);
    if (m_refreshPath && m_pathManager)
        m_pathManager->update(false);
    // Started last: a step that ends at once must find its signal connected and the stage at
    // Installing, or onInstallerRunning() would miss or ignore it.
    step->start();
}

void DownloadAndRunInstaller::onInstallerRunning(bool isRunning)
{
    if (isRunning || m_stage != Installing || m_state != Running || !m_installStep)
        return;
    QFile::remove(m_packagePath);
    const AbstractError stepError = m_installStep->error();
    m_installStep->disconnect(this);
    m_installStep.reset();
    if (stepError.isError()) {
        fail(stepError, "install error: ");
        return;
    }
    if (m_instructions.kind == Instructions::Unpack) {
        for (const QString& name : m_instructions.executables) {
            const QString path = QDir(m_instructions.folder).filePath(name);
            // Adds to the rights already there, so 0644 becomes 0755.
            QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
        }
    }
    if (m_refreshPath && m_pathManager)
        m_pathManager->update(true);
    AbstractError error;
    if (m_check)
        m_check(error);
    // With no check given the error stays empty, and the step's own success counts.
    if (error.isError()) {
        fail(error, "install error: ");
        return;
    }
    // An error from an earlier attempt stays readable until this point and is dropped before the
    // success is announced.
    m_error = {};
    setStageState(Installing, Finished);
    emit installed();
}
