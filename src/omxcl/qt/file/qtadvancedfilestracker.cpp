/*
 * Reports the files that appear in or leave a folder by comparing scans with a stored list of
 * names. A scanner object, moved to a file thread when one is available, does the listing; its
 * queued results come back to the tracker, which passes changes on and writes the new names as the
 * next snapshot. Watcher events and mounts only ask for another scan. Changing the folder replaces
 * scanner, watch and snapshot together, and m_scanner decides whose results still count.
 */
#include "qtadvancedfilestracker.h"

#include "app/qt/qtqobjectstracker.h"
#include "fs/qt/utils.h"
#include "qt/db/qtappmiscdatakeeper.h"
#include "qt/misc/qteasyfilesystemwatcher.h"
#include "qt/misc/qtstoragesmonitor.h"
#include "qtapplogstream.h"
#include "qtfileopsthreadsmanager.h"
#include "qtfilestracker.h"

#include <QDir>
#include <QThread>
#include <QVariantMap>

namespace {
const QString SnapshotPathKey = QStringLiteral("path");
const QString SnapshotFilesKey = QStringLiteral("files");

void dropScanner(QtFilesTracker* scanner)
{
    if (!scanner)
        return;
    // Cut first, so the scanner reports nothing more while it waits for deletion; deleteLater lets
    // its own thread destroy it, which a plain delete from here would not.
    QObject::disconnect(scanner, nullptr, nullptr, nullptr);
    scanner->setParent(nullptr);
    scanner->deleteLater();
}
}

QtAdvancedFilesTracker::QtAdvancedFilesTracker(const QString& path, const QString& suffix,
                                               QSharedPointer<QtAppMiscDataKeeper> miscData, const QString& stateKey,
                                               QSharedPointer<QtFileOpsThreadsManager> fileOps,
                                               QSharedPointer<QtEasyFileSystemWatcher> watcher,
                                               QSharedPointer<QtStoragesMonitor> storages, QObject* parent)
    : QtAbstractFilesTracker(parent),
      m_path(path),
      m_suffix(suffix),
      m_miscData(std::move(miscData)),
      m_stateKey(stateKey),
      m_fileOps(std::move(fileOps)),
      m_watcher(std::move(watcher)),
      m_storages(std::move(storages))
{
    // Queued signals copy their arguments, so the set type must be known to the meta-object
    // system.
    qRegisterMetaType<QSet<QString>>("QSet<QString>");
    if (m_watcher)
        connect(m_watcher.data(), &QtEasyFileSystemWatcher::changed, this, &QtAdvancedFilesTracker::onPathChanged);
    if (m_storages)
        connect(m_storages.data(), &QtStoragesMonitor::storageMounted, this,
                &QtAdvancedFilesTracker::onStorageMounted);
    if (!m_path.isEmpty())
        startTracking();
}

QtAdvancedFilesTracker::~QtAdvancedFilesTracker()
{
    stopWatching();
    dropScanner(m_scanner.data());
}

bool QtAdvancedFilesTracker::readSnapshot(QSet<QString>& names) const
{
    names.clear();
    if (!m_miscData)
        return false;
    const QVariant value = m_miscData->read(m_stateKey);
    // A damaged snapshot counts as none: the first scan is then a baseline.
    if (value.typeId() != QMetaType::QVariantMap)
        return false;
    const QVariantMap map = value.toMap();
    if (map.isEmpty() || map.value(SnapshotPathKey).typeId() != QMetaType::QString
        || !isSamePath(map.value(SnapshotPathKey).toString(), m_path))
        return false;
    // A path without a file list is still a valid snapshot: the known names are empty, but the
    // answer is true.
    if (!map.contains(SnapshotFilesKey))
        return true;
    const QVariant files = map.value(SnapshotFilesKey);
    if (files.typeId() == QMetaType::QStringList) {
        const QStringList list = files.toStringList();
        names = QSet<QString>(list.begin(), list.end());
        return true;
    }
    if (files.typeId() != QMetaType::QVariantList)
        return false;
    for (const QVariant& name : files.toList()) {
        if (name.typeId() != QMetaType::QString) {
            // One bad entry discards the whole list; with a partly read one, the names lost from
            // it would look like new arrivals.
            names.clear();
            return false;
        }
        names.insert(name.toString());
    }
    return true;
}

void QtAdvancedFilesTracker::startTracking()
{
    QSet<QString> known;
    // Without a usable snapshot the first changed signal only sets the baseline and is not passed
    // on.
    m_firstScanPending = !readSnapshot(known);

    auto* scanner = trackQObject(new QtFilesTracker(m_path, m_suffix, known, !m_firstScanPending));
    dropScanner(m_scanner.data());
    m_scanner = scanner;
    if (m_fileOps) {
        if (QThread* fileThread = m_fileOps->thread(m_path))
            scanner->moveToThread(fileThread);
    }
    connect(scanner, &QtFilesTracker::changed, this, &QtAdvancedFilesTracker::onChanged, Qt::QueuedConnection);
    connect(scanner, &QtFilesTracker::stateChanged, this, &QtAdvancedFilesTracker::onStateChanged,
            Qt::QueuedConnection);
    startWatching();
    refreshScanner();
}

void QtAdvancedFilesTracker::startWatching()
{
    // Also called again after a mount, so an existing watch is kept, and a folder that is absent
    // now is left without one.
    if (m_watchId != -1 || !m_watcher || !QDir(m_path).exists())
        return;
    m_watchId = m_watcher->watch(m_path, 0);
    if (m_watchId != -1)
        m_watchedPath = m_path;
}

void QtAdvancedFilesTracker::stopWatching()
{
    if (m_watchId == -1)
        return;
    // A set id implies a watcher, since only startWatching sets it; the id is given back with the
    // path it was obtained for.
    m_watcher->unwatch(m_watchId, m_watchedPath);
    m_watchId = -1;
    m_watchedPath.clear();
}

void QtAdvancedFilesTracker::refreshScanner()
{
    if (m_scanner)
        QMetaObject::invokeMethod(m_scanner.data(), "refresh", Qt::QueuedConnection);
}

void QtAdvancedFilesTracker::changePath(QString path)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "changePath", Qt::QueuedConnection, Q_ARG(QString, path));
        return;
    }
    if (isSamePath(path, m_path))
        return;
    // m_scanner is emptied before the path changes, so results of the old scanner already in the
    // event queue no longer match in onChanged and onStateChanged and cannot be stored under the
    // new path.
    QtFilesTracker* old = m_scanner.data();
    m_scanner.clear();
    if (old)
        QObject::disconnect(old, nullptr, this, nullptr);
    stopWatching();
    m_path = path;
    // If clearing fails, the old snapshot still carries the old path, which readSnapshot rejects
    // for the new folder.
    if (m_miscData && !m_miscData->write(m_stateKey, QVariant()))
        OMX_LOG_DEFAULT << "[QtAdvancedFilesTracker]: could not clear the snapshot " << m_stateKey;
    m_firstScanPending = false;
    if (!m_path.isEmpty())
        startTracking();
    dropScanner(old);
}

void QtAdvancedFilesTracker::onChanged(QString path, QSet<QString> newFiles, QSet<QString> removedFiles)
{
    Q_UNUSED(path)
    if (!m_scanner || sender() != m_scanner.data())
        return;
    if (m_firstScanPending) {
        m_firstScanPending = false;
        if (m_miscData) {
            const QVariant stored = m_miscData->read(m_stateKey);
            // The path alone is stored only if no snapshot is there yet; one that onStateChanged
            // wrote earlier holds the names and must not be overwritten.
            if (!stored.isValid() || stored.toMap().isEmpty())
                m_miscData->write(m_stateKey, QVariantMap{{SnapshotPathKey, m_path}});
        }
        return;
    }
    emit changed(m_path, newFiles, removedFiles);
}

void QtAdvancedFilesTracker::onStateChanged(QSet<QString> existingNames)
{
    if (!m_scanner || sender() != m_scanner.data() || !m_miscData)
        return;
    QStringList names(existingNames.begin(), existingNames.end());
    // A set has no fixed order; sorting makes the same names give the same stored value.
    names.sort();
    if (!m_miscData->write(m_stateKey, QVariantMap{{SnapshotPathKey, m_path}, {SnapshotFilesKey, names}}))
        OMX_LOG_DEFAULT << "[QtAdvancedFilesTracker]: could not store the snapshot " << m_stateKey;
}

bool QtAdvancedFilesTracker::isInsideTracked(const QString& folder) const
{
    // The watcher names canonical folders; the tracked path may run through a link.
    return isPathInside(m_path, folder) || isPathInside(canonicalFolderPath(m_path), folder);
}

void QtAdvancedFilesTracker::onPathChanged(QString path)
{
    if (m_scanner && isInsideTracked(path))
        refreshScanner();
}

void QtAdvancedFilesTracker::onStorageMounted(int id, bool mounted, QString rootPath)
{
    if (mounted) {
        if (m_scanner && isInsideTracked(rootPath)) {
            startWatching();
            refreshScanner();
        }
    } else if (id != -1 && id == m_watchId) {
        // Resets the id to -1, so startWatching can take a new watch when the storage comes back.
        stopWatching();
    }
}
