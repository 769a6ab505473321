/*
 * Listens to the download tracker, the add dialog's backend and the processor of incoming
 * requests, and turns their events into system notifications as the settings allow. Finished and
 * failed downloads share one path, which puts a whole batch into one notification and remembers
 * its download ids under the notification's id. A click looks the ids up and emits
 * highlightDownloads(); a click or a close ends the entry. Each source may be null, and then its
 * events or its part of the work are left out.
 */
#include "core/appdownloadsnotifications.h"

#include <QGuiApplication>
#include <QWindow>

#include "app/qt/qtappabstractsettingsmanager.h"
#include "appsettings.h"
#include "inet/qt/download/abstractincomingdownloadsprocessor.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/services/smartdownloadstracker.h"
#include "newdownloads/abstractuidownloadbuildandadd.h"
#include "qt/misc/notifications/qtappsystemnotificationsmanager.h"

AppDownloadsNotifications::AppDownloadsNotifications(const Sources& sources, QObject* parent)
    : QObject(parent)
    , m_sources(sources)
{
    // Qt can carry this type through a queued connection only if it is registered.
    qRegisterMetaType<AbstractDownloadAbortReason>("AbstractDownloadAbortReason");
    if (m_sources.tracker) {
        connect(m_sources.tracker, &SmartDownloadsTracker::downloadsFinished, this,
                &AppDownloadsNotifications::onDownloadsFinished);
        connect(m_sources.tracker, &SmartDownloadsTracker::downloadsFailed, this,
                &AppDownloadsNotifications::onDownloadsFailed);
    }
    // Passing this as the context object makes Qt drop the lambda's connection when the object is
    // destroyed.
    if (m_sources.buildAndAdd)
        connect(m_sources.buildAndAdd, &AbstractUiDownloadBuildAndAdd::added, this,
                [this](qlonglong id, bool silentMode) { onDownloadAdded(id, silentMode); });
    if (m_sources.notifications) {
        connect(m_sources.notifications.data(), &QtAppSystemNotificationsManager::clicked, this,
                &AppDownloadsNotifications::onNotificationClicked);
        connect(m_sources.notifications.data(), &QtAppSystemNotificationsManager::closed, this,
                &AppDownloadsNotifications::onNotificationClosed);
    }
    if (m_sources.incoming)
        connect(m_sources.incoming, &AbstractIncomingDownloadsProcessor::finished, this,
                &AppDownloadsNotifications::onFinishedProcessingIncomingDownload);
}

bool AppDownloadsNotifications::isOn(int setting) const
{
    // A setting counts as on when its text is a decimal number other than 0. Empty or non-numeric
    // text converts to 0 and so means off, as does a missing settings manager.
    return m_sources.settings
           && m_sources.settings->value(AppSettings::settingName(AppSettings::Setting(setting))).toInt(nullptr, 10) != 0;
}

QString AppDownloadsNotifications::titleOf(qint64 id) const
{
    if (!m_sources.infos)
        return {};
    const AbstractDownloadsInfosKeeper::InfoRef ref = m_sources.infos->infoRef(id, true);
    if (ref.isNull())
        return {};
    // The read lock is held until the title has been copied into the return value, and it is
    // released before the reference, which was declared earlier.
    const auto locker = ref.readLocker();
    return ref.info()->effectiveTitle();
}

// Callers must have checked that the notifications manager exists.
void AppDownloadsNotifications::show(quint32 id, const QString& title, const QString& text)
{
    QtAppSystemNotificationsManager::NotificationInfo info;
    info.title = title;
    info.text = text;
    m_sources.notifications->showNotification(id, info);
}

void AppDownloadsNotifications::onDownloadAdded(qint64 id, bool silentMode)
{
    if (!silentMode || !m_sources.notifications || !isOn(AppSettings::NotifyOfAddedDownloads))
        return;
    if (!m_sources.infos || !m_sources.infos->contains(id))
        return; // its record went away before the notification
    const quint32 notificationId = m_sources.notifications->nextNotificationId();
    // The id is not stored in m_notifiedIds, so a click on this notification highlights nothing.
    show(notificationId, QObject::tr("Download added"), titleOf(id));
}

void AppDownloadsNotifications::onDownloadsFinished(QList<qint64> ids)
{
    onDownloadsFinishedOrFailed(ids, true);
}

void AppDownloadsNotifications::onDownloadsFailed(QList<qint64> ids)
{
    onDownloadsFinishedOrFailed(ids, false);
}

// Sends at most one notification per batch. Its heading is singular or plural by the number of
// downloads that still have a record, not by the number reported.
void AppDownloadsNotifications::onDownloadsFinishedOrFailed(const QList<qint64>& ids, bool finished)
{
    if (!m_sources.notifications
        || !isOn(finished ? AppSettings::NotifyOfFinishedDownloads : AppSettings::NotifyOfFailedDownloads))
        return;
    if (isOn(AppSettings::NotifyOfDownloadsWhenAppInactiveOnly)) {
        // Only while the main window is hidden (closed to the tray); minimised counts as shown.
        const QWindowList windows = QGuiApplication::topLevelWindows();
        if (windows.isEmpty() || windows.first()->isActive() || windows.first()->isVisible())
            return;
    }
    QList<qint64> notified;
    QStringList lines;
    for (qint64 id : ids) {
        // For ids 5, 6 and 7 with the record of 6 gone, the text has two lines, the heading is
        // plural, and a click highlights 5 and 7.
        if (!m_sources.infos || !m_sources.infos->contains(id))
            continue;
        const QString title = titleOf(id);
        notified << id;
        lines << title;
    }
    if (notified.isEmpty())
        return;
    const bool one = notified.size() == 1;
    const QString title = finished ? (one ? QObject::tr("Download complete") : QObject::tr("Downloads complete"))
                                   : (one ? QObject::tr("Download failed") : QObject::tr("Downloads failed"));
    const quint32 notificationId = m_sources.notifications->nextNotificationId();
    // Stored before the notification is shown, so that a click or close finds the entry however
    // soon it comes.
    m_notifiedIds.insert(notificationId, notified);
    show(notificationId, title, lines.join('\n'));
}

void AppDownloadsNotifications::onFinishedProcessingIncomingDownload(qint64, bool added, bool,
                                                                     AbstractDownloadAbortReason, QString error,
                                                                     bool isSilent)
{
    // An added download that failed is the list's: its failure notifies.
    if (!isSilent || added || error.isEmpty() || !m_sources.notifications)
        return;
    // Shows the error text itself, as a request that was not added has no download to take a title
    // from. No id is stored, so a click does nothing.
    show(m_sources.notifications->nextNotificationId(), QObject::tr("Download failed"), error);
}

void AppDownloadsNotifications::onNotificationClicked(uint id)
{
    // Unknown ids (another part's notifications) do nothing.
    const auto it = m_notifiedIds.find(id);
    if (it == m_notifiedIds.end())
        return;
    // Copied, because erase() destroys the value in the hash. Erasing before the emit means that a
    // second click, even one handled inside a connected slot, finds nothing.
    const QList<qint64> ids = it.value();
    m_notifiedIds.erase(it);
    emit highlightDownloads(ids);
}

void AppDownloadsNotifications::onNotificationClosed(uint id)
{
    // After a click the entry is already gone, and remove() on an absent key has no effect.
    m_notifiedIds.remove(id);
}
