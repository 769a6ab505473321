/*
 * Keeps a table of associations and a cache of which ones the desktop files give to the program.
 * The constructor fills the table and refresh reads the files into the cache; a switch goes
 * through applyAssociation, which writes the files, reads them back and hands the result to
 * storeState. The table does not change after construction, so it is read without a lock, while
 * the cache is shared between threads under the mutex.
 */
#include "appassociationsmanager.h"

#include <QCoreApplication>
#include <QThread>

#include "qt/misc/associations/qtappassociationsmanager.h"

AppAssociationsManager::AppAssociationsManager(bool portable, QObject* parent) : QObject(parent), m_portable(portable)
{
    initializeRecords();
    refresh();
}

AppAssociationsManager::~AppAssociationsManager()
{
    if (!m_portable)
        return;
    // A portable copy leaves no associations behind.
    for (auto it = m_records.cbegin(); it != m_records.cend(); ++it) {
        // applyAssociation is called directly, as a call queued to an object being destroyed would
        // never run; changed is not emitted here.
        if (isAssociationEnabled(it.key()))
            applyAssociation(it.key(), false);
    }
}

void AppAssociationsManager::initializeRecords()
{
    const AssociationAppInfo app{QStringLiteral("Veltrane6"), QStringLiteral("Veltrane"),
                                 QCoreApplication::applicationFilePath(), QStringLiteral("veltrane")};
    // Linux has no counterpart of the Windows 11 gate: all three exist.
    m_records.insert(QStringLiteral("vlt"),
                     {{AssociationInfo::UrlProtocol, QStringLiteral("vlt"), QString(), QStringLiteral("URL:vlt link")},
                      app});
    m_records.insert(QStringLiteral("APPBTMGNTASSOC"),
                     {{AssociationInfo::UrlProtocol, QStringLiteral("magnet"), QStringLiteral("application/x-magnet"),
                       QStringLiteral("URL:Magnet link")},
                      app});
    m_records.insert(QStringLiteral("APPBTTRNTASSOC"),
                     {{AssociationInfo::FileType, QStringLiteral("torrent"), QStringLiteral("application/x-bittorrent"),
                       QStringLiteral("Bittorrent files")},
                      app});
}

bool AppAssociationsManager::isAssociationEnabled(const QString& associationId) const
{
    QMutexLocker lock(&m_mutex);
    return m_enabled.value(associationId, false);
}

bool AppAssociationsManager::hasAssociation(const QString& associationId) const
{
    return m_records.contains(associationId);
}

void AppAssociationsManager::enableAssociation(QString associationId, bool enable)
{
    if (thread() != QThread::currentThread()) {
        // The slot is found by its name at run time, so renaming it means changing this string
        // too.
        QMetaObject::invokeMethod(this, "enableAssociation", Qt::QueuedConnection, Q_ARG(QString, associationId),
                                  Q_ARG(bool, enable));
        return;
    }
    if (applyAssociation(associationId, enable))
        emit changed();
}

void AppAssociationsManager::refresh()
{
    if (thread() != QThread::currentThread()) {
        QMetaObject::invokeMethod(this, "refresh", Qt::QueuedConnection);
        return;
    }
    QtAppAssociationsManager files;
    bool anyChanged = false;
    // storeState stands left of the ||, so it runs for each record even after an earlier one
    // changed.
    for (auto it = m_records.cbegin(); it != m_records.cend(); ++it)
        anyChanged = storeState(it.key(), files.isAssociationEnabled(it->association, it->app)) || anyChanged;
    if (anyChanged)
        emit changed();
}

bool AppAssociationsManager::applyAssociation(const QString& associationId, bool enable)
{
    const auto record = m_records.constFind(associationId);
    // The cached state decides here, so a request that matches it writes no files.
    if (record == m_records.cend() || isAssociationEnabled(associationId) == enable)
        return false;
    QtAppAssociationsManager files;
    files.enableAssociation(record->association, record->app, enable);
    // A write that failed leaves the state as the files have it.
    return storeState(associationId, files.isAssociationEnabled(record->association, record->app));
}

bool AppAssociationsManager::storeState(const QString& associationId, bool enabled)
{
    QMutexLocker lock(&m_mutex);
    // A missing entry counts as false: a first reading of false stores nothing and reports no
    // change, a first reading of true does both.
    if (m_enabled.value(associationId, false) == enabled)
        return false;
    m_enabled.insert(associationId, enabled);
    return true;
}
