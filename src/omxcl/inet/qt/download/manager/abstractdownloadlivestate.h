#pragma once

#include "inet/qt/download/abstractdownloadtypes.h"
#include "inet/qt/download/qtconnectionsmap.h"

#include <QHash>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <utility>

// The figures of a live download object, copied into its run-time record.
struct AbstractDownloadLiveState
{
    using TasksProgress = QHash<AbstractDownloadTask, std::pair<qint64, qint64>>;

    qint64 downloadSpeed = 0;
    qint64 uploadSpeed = 0;
    qint64 payloadDownloadSpeed = 0;
    qint64 payloadUploadSpeed = 0;
    bool running = false;
    bool stopping = false;
    quint64 tasks = 0;
    TasksProgress tasksProgress; // current and total per task; total -1 while unknown
    QtConnectionsMap connections;
    QMap<QString, QVariant> details;

    bool operator==(const AbstractDownloadLiveState& other) const;
    bool operator!=(const AbstractDownloadLiveState& other) const { return !(*this == other); }
    // Nothing running, nothing known: the state of every idle download.
    bool isDefault() const;
};

Q_DECLARE_METATYPE(AbstractDownloadLiveState)
