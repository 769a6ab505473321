/*
 * Makes a portable copy of the program in a folder the user picks. create() checks the destination
 * and hands the copying to QtFilePathCopier, whose signals carry the work on: onCopierProgress()
 * turns byte counts into percents, and onCopierRunning() adds the data folder and ends the run.
 * Each failure goes through fail(), so a listener learns the outcome by waiting for the running
 * state to end and then reading error().
 */
#include "appportableversioncreator.h"

#include "fs/qt/utils.h"
#include "portableversionmanager.h"
#include "qt/file/qtfilepathcopier.h"
#include "qtapplogstream.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QMutexLocker>
#include <QSet>
#include <QStringList>
#include <QThread>

const char* const AppPortableVersionCreator::ProductFolderName = "Veltrane";
const char* const AppPortableVersionCreator::PortableDataFolderName = "portabledata";

AppPortableVersionCreator::AppPortableVersionCreator(QSharedPointer<PortableVersionManager> portableVersionManager,
                                                     QSharedPointer<QtFileOpsThreadsManager> fileOpsThreadsManager,
                                                     QObject* parent)
    : QtRunningObjectWithResult(parent),
      m_portableVersionManager(std::move(portableVersionManager)),
      m_copier(new QtFilePathCopier(std::move(fileOpsThreadsManager), this))
{
    connect(m_copier, &QtFilePathCopier::progress, this, &AppPortableVersionCreator::onCopierProgress);
    connect(m_copier, &QtFilePathCopier::running, this, &AppPortableVersionCreator::onCopierRunning);
}

AppPortableVersionCreator::~AppPortableVersionCreator() = default;

AbstractError AppPortableVersionCreator::error() const
{
    // The error is returned as a copy made under the lock, so it can be read from another thread
    // while a run is storing a new one.
    QMutexLocker locker(&m_errorMutex);
    return m_error;
}

void AppPortableVersionCreator::setError(const AbstractError& error)
{
    QMutexLocker locker(&m_errorMutex);
    m_error = error;
}

// Both "/media/disk" and "/media/disk/" give "/media/disk/Veltrane".
QString AppPortableVersionCreator::targetPath(const QString& destinationPath)
{
    QString target = destinationPath;
    if (!target.endsWith(QLatin1Char('/')))
        target += QLatin1Char('/');
    return target + QString::fromLatin1(ProductFolderName);
}

void AppPortableVersionCreator::fail(const AbstractError& error)
{
    OMX_LOG_DEFAULT << "[AppPortableVersionCreator]: failed: " << error;
    // The error is stored before the running state ends, so a listener woken by that change
    // already finds it.
    setError(error);
    setRunning(false);
}

void AppPortableVersionCreator::create(QString destinationPath)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "create", Qt::QueuedConnection, Q_ARG(QString, destinationPath));
        return;
    }
    // A request made during a copy is dropped, not queued; the copy under way keeps its target.
    if (isRunning())
        return;
    m_lastProgress = 0;
    setError(AbstractError());
    // The running state begins before the destination is checked, so a bad path is reported in the
    // same way as a failed copy, as a run that ended with an error.
    if (!setRunning(true))
        return;
    if (destinationPath.isEmpty())
        return fail(genericError(2, OMX_SOURCE));
    // A relative path would depend on the current working folder of the process, so only absolute
    // ones are accepted.
    if (QFileInfo(destinationPath).isRelative())
        return fail(genericError(7, OMX_SOURCE));

    const QString source = m_portableVersionManager->appDir().absolutePath();
    m_targetPath = targetPath(destinationPath);
    // A copy inside the program folder would copy itself without end.
    if (isPathInside(QDir::cleanPath(m_targetPath), QDir::cleanPath(source)))
        return fail(genericError(7, OMX_SOURCE));
    OMX_LOG_DEFAULT << "[AppPortableVersionCreator]: copying " << source << " to " << m_targetPath;
    m_copier->copy(source, m_targetPath, QSet<QString>{QStringLiteral("bak")},
                   QStringList{QString::fromLatin1(PortableDataFolderName)});
}

void AppPortableVersionCreator::onCopierProgress(qint64 current, qint64 total)
{
    // Guards the division below while the total is zero.
    if (total == 0)
        return;
    // Multiplied before dividing to keep the fraction: 500 of 2000 gives 25. Several steps within
    // one percent emit a single signal, and as the last value starts at 0, a first step of 0
    // percent emits none.
    const int percents = int(current * 100 / total);
    if (percents == m_lastProgress)
        return;
    m_lastProgress = percents;
    emit progress(percents);
}

void AppPortableVersionCreator::onCopierRunning(bool isRunning)
{
    // Skips the copier's own start signal, and a stop that arrives when this object's run has
    // already ended.
    if (isRunning || !this->isRunning())
        return;
    const AbstractError copierError = m_copier->error();
    if (copierError.isError())
        return fail(copierError);
    // mkpath() also succeeds when the folder already exists, so copying over an earlier portable
    // copy does not fail here.
    if (!QDir(m_targetPath).mkpath(QString::fromLatin1(PortableDataFolderName)))
        return fail(genericError(2, OMX_SOURCE));
    // The Windows uninstaller files have no counterpart here: nothing to remove.
    OMX_LOG_DEFAULT << "[AppPortableVersionCreator]: portable copy made in " << m_targetPath;
    // Ended only now, so that a finished run without an error means the data folder exists too.
    setRunning(false);
}
