/*
 * Runs a configured program once for each download that the tracker reports as finished. The
 * settings are changed only in the object's own thread, calls from elsewhere being queued to it,
 * so the finish handler reads them without a lock. For each id the paths are copied out of the
 * record first, then the arguments are built and the program is started.
 */
#include "externalapplauncherforfinisheddownloads.h"
#include "qt/process/qtuserumaskprocess.h"

#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "qt/process/splitcommandlineargs.h"
#include "qt/misc/qtpathvariable.h"
#include "smartdownloadstracker.h"

#include <QDir>
#include <QMetaObject>
#include <QProcess>
#include <QThread>

ExternalAppLauncherForFinishedDownloads::ExternalAppLauncherForFinishedDownloads(
    QSharedPointer<AbstractDownloadsInfosKeeper> infos, QSharedPointer<SmartDownloadsTracker> tracker, QObject* parent)
    : QObject(parent)
    , m_infos(std::move(infos))
    , m_tracker(std::move(tracker))
{
    connect(m_tracker.data(), &SmartDownloadsTracker::downloadsFinished, this,
            &ExternalAppLauncherForFinishedDownloads::onDownloadsFinished);
}

void ExternalAppLauncherForFinishedDownloads::setEnabled(bool enabled)
{
    // The queued call comes back in here on the right thread and then falls through to the
    // assignment. Until that thread's event loop handles it, isEnabled still gives the old value.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, enabled] { setEnabled(enabled); }, Qt::QueuedConnection);
        return;
    }
    m_enabled = enabled;
}

void ExternalAppLauncherForFinishedDownloads::setApp(QString appPath, QString appArgsTemplate)
{
    if (QThread::currentThread() != thread()) {
        // Both strings are captured by value, as the caller's may be gone when the call runs. They
        // travel in one call, so the handler never sees a new path with an old template.
        QMetaObject::invokeMethod(
            this, [this, appPath, appArgsTemplate] { setApp(appPath, appArgsTemplate); }, Qt::QueuedConnection);
        return;
    }
    m_appPath = appPath;
    m_appArgsTemplate = appArgsTemplate;
}

void ExternalAppLauncherForFinishedDownloads::onDownloadsFinished(QList<qint64> ids)
{
    if (!m_enabled || m_appPath.isEmpty() || m_appArgsTemplate.isEmpty())
        return;
    for (qint64 id : ids) {
        QString path;
        QString workingDir;
        {
            // The inner block ends the record's lock before any process is started.
            const auto ref = m_infos->infoRef(id, true);
            if (ref.isNull())
                continue;
            const auto lock = ref.readLocker();
            const AbstractDownloadPersistentInfo* info = ref.info();
            if (info->destination.type != DdtFolder)
                continue;
            workingDir = info->destination.path;
            // A single file is passed by its own path; with several, or none, the folder stands
            // for the download.
            path = info->files.size() == 1 ? info->filePath(0, false) : workingDir;
        }
        // The template is split before the path is put in, so spaces or quotes in a file name
        // cannot break an argument apart. With the path "/d/my file.zip", the argument
        // "--in=%path%" becomes "--in=/d/my file.zip", still one argument.
        QStringList args = splitCommandLineArgs(m_appArgsTemplate);
        for (QString& arg : args)
            arg.replace(QLatin1String("%path%"), path);

        QString program = m_appPath;
        // A bare program name is looked up in PATH here; if nothing is found, it is handed on as
        // it was given.
        if (QDir::isRelativePath(program)) {
            const QString found = QtPathVariable::findFileInPathEnv(program);
            if (!found.isEmpty())
                program = found;
        }
        QtUserUmaskProcess::startDetached(program, args, workingDir);
    }
}
