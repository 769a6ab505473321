#pragma once

#include <QObject>

struct AbstractDownloadPersistentInfo;

// The network priority of a download: its own priority, raised by 30 while
// unfinished and by 30 more when it cannot resume, so that seeding ranks
// below transfers and a transfer that would start over ranks first.
class DownloadNetworkPriorityRule : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    int priority(const AbstractDownloadPersistentInfo& info) const;
};
