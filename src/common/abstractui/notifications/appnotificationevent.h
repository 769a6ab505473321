#pragma once

#include <QObject>

// The kinds of engine activity that the user may hear a sound for; the key
// of the event sounds.
namespace AppNotificationEvent {
Q_NAMESPACE

enum Event { Unknown = 0, DownloadsAdded = 1, DownloadsCompleted = 2, DownloadsFailed = 3, NoActiveDownloads = 4 };
Q_ENUM_NS(Event)

} // namespace AppNotificationEvent
