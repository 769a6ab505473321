/*
 * Turns a package into a plug-in folder in steps that leave the old version in place until the new
 * one is unpacked and checked. The package's listing is checked, its files go into a ".tmp" folder
 * beside the destination, signature and permissions are judged there, and renames then swap it in.
 * installPlugin(), uninstallPlugin() and queryInfoInBackground() queue their jobs through
 * onWorker(), so one job ends before the next starts, while queryInfo() works in the caller's
 * thread.
 */
#include "appjsplugininstaller.h"

#include "appjsplugininfo.h"
#include "appjsplugintools.h"
#include "apppluginrequirements.h"
#include "archiveentriescheck.h"
#include "jsplugininfo.h"
#include "qtapplogstream.h"
#include "windowedfile.h"

#include <JlCompress.h>
#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <QThread>
#include <quazip.h>
#include <quazipfile.h>

AppJsPluginInstaller::AppJsPluginInstaller(QByteArray signingPublicKey, QObject* parent)
    : AppAbstractPluginInstaller(parent), m_signingPublicKey(std::move(signingPublicKey))
{
}

AppJsPluginInstaller::~AppJsPluginInstaller()
{
    // The thread is created by the first job, so without one there is nothing to stop.
    if (!m_worker)
        return;
    // An unpack in progress ends first: it writes into folders the caller owns.
    m_worker->quit();
    // The anchor may be deleted from this thread only once the worker has ended, as nothing can
    // then be delivering a job to it.
    m_worker->wait();
    delete m_workerAnchor;
}

void AppJsPluginInstaller::onWorker(std::function<void()> work)
{
    if (!m_worker) {
        m_worker = new QThread(this);
        m_worker->setObjectName(QStringLiteral("PluginInstaller"));
        // Created without a parent, since Qt refuses to move an object that has one to another
        // thread; that is why the destructor deletes it by hand. The thread object stays in the
        // installer's thread as its child.
        m_workerAnchor = new QObject;
        m_workerAnchor->moveToThread(m_worker);
        m_worker->start();
    }
    // A functor queued to the anchor runs in the anchor's thread, and calls posted from one thread
    // keep their order.
    QMetaObject::invokeMethod(m_workerAnchor, std::move(work), Qt::QueuedConnection);
}

QString AppJsPluginInstaller::siblingPath(const QString& destination, const QString& suffix)
{
    QString path = destination;
    // Without this, "plugins/abc/" would give "plugins/abc/.tmp", a folder inside the destination,
    // instead of its neighbour "plugins/abc.tmp". A path of separators alone shrinks to nothing
    // and returns just the suffix.
    while (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\')))
        path.chop(1);
    return path + suffix;
}

bool AppJsPluginInstaller::readManifest(const QString& distributivePath, QByteArray& manifest)
{
    WindowedFile archive(distributivePath);
    QuaZip zip(&archive);
    if (!zip.open(QuaZip::mdUnzip))
        return false;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 entry;
        if (!zip.getCurrentFileInfo(&entry))
            return false;
        // The whole entry name must match, so "sub/manifest.json" is passed over.
        if (entry.name != QLatin1String("manifest.json"))
            continue;
        // Judged by the size in the listing, before any data is unpacked.
        if (entry.uncompressedSize > quint64(maxManifestSize) || entry.isSymbolicLink())
            return false;
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        manifest = file.read(maxManifestSize);
        file.close();
        // The unzip library reports a checksum mismatch when the entry is closed, so the error is
        // read after close(). On false, manifest may already hold bytes that must not be used.
        return file.getZipError() == UNZ_OK;
    }
    return false;
}

QSharedPointer<AppAbstractPluginInfo> AppJsPluginInstaller::queryInfo(const QString& distributivePath,
                                                                     AbstractError& error) const
{
    // Opened once just to tell a file that is no ZIP archive from a package with bad contents; the
    // two get different error marks.
    if (!QuaZip(distributivePath).open(QuaZip::mdUnzip)) {
        error = genericError(1, "appjsplugininstaller,55");
        return {};
    }
    // The package the installer would refuse tells nothing either; the folder
    // only anchors the check's paths.
    const bool sound = checkArchiveEntries(distributivePath, QDir::tempPath() + QStringLiteral("/vlx"),
                                           maxUnpackedSize) == ArchiveEntriesCheck::Inside;
    QByteArray manifest;
    if (sound && readManifest(distributivePath, manifest)) {
        auto info = std::make_shared<JsPluginInfo>(manifest);
        if (info->isValid())
            return QSharedPointer<AppJsPluginInfo>::create(std::move(info));
    }
    error = genericError(1, "appjsplugininstaller,51");
    return {};
}

void AppJsPluginInstaller::queryInfoInBackground(const QString& distributivePath, QObject* context,
                                                 InfoAnswer answer)
{
    // The job may wait behind a long unpack, and context can be deleted meanwhile: a QPointer
    // turns null then, where a raw pointer would dangle.
    onWorker([=, this, guard = QPointer<QObject>(context)] {
        AbstractError error;
        QSharedPointer<AppAbstractPluginInfo> info = queryInfo(distributivePath, error);
        answerLater(guard, answer, std::move(info), error);
    });
}

void AppJsPluginInstaller::installPlugin(QString distributivePath, QString destination, bool checkDangerousPermissions,
                                         bool checkSignature)
{
    onWorker([=, this] {
        QStringList dangerous;
        const AbstractError error =
            install(distributivePath, destination, checkDangerousPermissions, checkSignature, dangerous);
        OMX_LOG_DEFAULT << "[AppJsPluginInstaller]: " << distributivePath << " into " << destination << ": "
                        << error;
        // Posted back so that finished() is emitted in the installer's thread and not in the
        // worker.
        QMetaObject::invokeMethod(
            this, [=, this] { emit finished(true, distributivePath, destination, error, dangerous); },
            Qt::QueuedConnection);
    });
}

AbstractError AppJsPluginInstaller::install(const QString& distributivePath, const QString& destination,
                                            bool checkDangerousPermissions, bool checkSignature,
                                            QStringList& dangerous)
{
    const QString staging = siblingPath(destination, QStringLiteral(".tmp"));
    // This is what siblingPath() returns for an empty destination or one of separators alone;
    // going on would unpack into the working folder.
    if (staging == QLatin1String(".tmp"))
        return genericError(2, "appjsplugininstaller,107");
    // Every entry is looked at before the first write.
    switch (checkArchiveEntries(distributivePath, staging, maxUnpackedSize)) {
    case ArchiveEntriesCheck::Inside:
        break;
    case ArchiveEntriesCheck::Unreadable:
        return genericError(1, "appjsplugininstaller,97");
    case ArchiveEntriesCheck::Outside:
    case ArchiveEntriesCheck::Duplicate:
        return genericError(7, "appjsplugininstaller,93");
    case ArchiveEntriesCheck::TooLarge:
        return genericError(10, "appjsplugininstaller,94");
    }

    // Leftovers of an interrupted install would otherwise mix with the new files and be moved into
    // place with them.
    QDir(staging).removeRecursively();
    AbstractError error;
    // extractDir() returns the list of files it wrote, and an empty list is its sign of failure.
    if (JlCompress::extractDir(distributivePath, staging).isEmpty())
        error = genericError(1, "appjsplugininstaller,97");
    if (!error.isError() && (checkSignature || checkDangerousPermissions)) {
        // Checked on the unpacked files, while the destination is still untouched. With both flags
        // false this work is skipped.
        const bool isSigned = isPluginSigned(staging, m_signingPublicKey);
        if (checkSignature && !isSigned) {
            error = genericError(9, "appjsplugininstaller,82");
        } else if (checkDangerousPermissions && !isSigned) {
            // Only an unsigned package has its permissions examined. The list goes back to the
            // caller along with the error, so that finished() can name what needs consent.
            dangerous = dangerousPermissions(JsPluginInfo(staging).permissions());
            if (!dangerous.isEmpty())
                error = genericError(4, "appjsplugininstaller,90");
        }
    }
    if (!error.isError())
        error = replaceFolder(staging, destination);
    // After a successful swap the staging folder has been renamed away, so only a failure leaves
    // something to delete.
    if (error.isError())
        QDir(staging).removeRecursively();
    return error;
}

AbstractError AppJsPluginInstaller::replaceFolder(const QString& staging, const QString& destination)
{
    const QString target = QDir::cleanPath(destination);
    const QFileInfo existing(target);
    // A first install has nothing to keep, so a single rename is enough.
    if (!existing.exists())
        return renameFolder(staging, target) ? AbstractError() : genericError(1, "appjsplugininstaller,115");
    // A destination that is the root of a volume is refused, since the steps below would move and
    // then delete everything on it.
    if (QDir::cleanPath(existing.absoluteFilePath()) == QDir::cleanPath(QStorageInfo(target).rootPath()))
        return genericError(2, "appjsplugininstaller,107");
    // The old version moves aside and comes back when the new one cannot take its place.
    const QString aside = siblingPath(destination, QStringLiteral(".old"));
    // A leftover ".old" folder would make the next rename fail. For "plugins/abc" the order is:
    // abc to abc.old, abc.tmp to abc, then abc.old is deleted.
    QDir(aside).removeRecursively();
    if (!renameFolder(target, aside))
        return genericError(1, "appjsplugininstaller,111");
    if (!renameFolder(staging, target)) {
        if (!renameFolder(aside, target))
            OMX_LOG_DEFAULT << "[AppJsPluginInstaller]: the old version stays in " << aside;
        return genericError(1, "appjsplugininstaller,115");
    }
    // The new version is already in place, so a failure to delete the old one is logged and the
    // install still counts as done.
    if (!QDir(aside).removeRecursively())
        OMX_LOG_DEFAULT << "[AppJsPluginInstaller]: could not delete the old version in " << aside;
    return {};
}

bool AppJsPluginInstaller::renameFolder(const QString& from, const QString& to)
{
    return QDir().rename(from, to);
}

void AppJsPluginInstaller::uninstallPlugin(QString path)
{
    onWorker([=, this] {
        AbstractError error;
        // An empty path would name the working folder.
        if (path.isEmpty() || !QDir(path).removeRecursively())
            error = genericError(1, "appjsplugininstaller,131");
        OMX_LOG_DEFAULT << "[AppJsPluginInstaller]: removing " << path << ": " << error;
        // For a removal the first argument is false and the package path is empty; the folder goes
        // where an install reports its destination.
        QMetaObject::invokeMethod(
            this, [=, this] { emit finished(false, QString(), path, error, {}); }, Qt::QueuedConnection);
    });
}
