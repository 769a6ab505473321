/*
 * Lets a test check which changes were asked for. Code under test takes its changer from
 * downloadInfoChanger, and the test reaches the same object through recorder and reads the list
 * for each kind of call. Order is kept within a list but not between lists, so a test can't tell
 * from them whether a flag or a path was set first.
 */
#pragma once

#include "inet/qt/download/manager/abstractdownloadinfochanger.h"
#include "inet/qt/download/manager/abstractdownloadsinfoschanger.h"

#include <QHash>
#include <QList>
#include <QSharedPointer>

// Records what the user interface asks of one download's changer; changes no record.
class RecordingInfoChanger : public AbstractDownloadInfoChanger
{
    Q_OBJECT
public:
    struct FlagsCall
    {
        quint64 flags;
        bool set;
        // With this, a whole list of calls can be compared with an expected one.
        bool operator==(const FlagsCall&) const = default;
    };
    // Has no operator==, unlike the other three calls of this class, so its members have to be
    // compared one by one.
    struct UpdateCall
    {
        AbstractDownloadPersistentInfo info;
        qint64 fields;
        BitFlagsUpdateMode mode;
    };
    struct PathCall
    {
        int fileIndex;
        QString path;
        bool sanitize;
        bool operator==(const PathCall&) const = default;
    };
    struct PriorityCall
    {
        int first;
        int last;
        int priority;
        bool operator==(const PriorityCall&) const = default;
    };

    QList<FlagsCall> flagsCalls;
    QList<UpdateCall> updateCalls;
    QList<PathCall> pathCalls;
    QList<PriorityCall> priorityCalls;

    void clear();
    int callsCount() const;

    void changeFlags(quint64 flags, bool setFlags) override;
    void updateWith(AbstractDownloadPersistentInfo info, qint64 fields, BitFlagsUpdateMode fum) override;
    void setFilePath(int fileIndex, QString path, bool sanitizePath) override;
    void setFilePriority(int fileStartIndex, int fileEndIndex, AbstractDownloadPriority priority) override;
};

// One recording changer per download id, made on first request.
class RecordingInfosChanger : public AbstractDownloadsInfosChanger
{
    Q_OBJECT
public:
    QSharedPointer<AbstractDownloadInfoChanger> downloadInfoChanger(qint64 id) override;
    void setDownloadsOrder(QList<qint64> ids, QList<qint64> orders) override;

    QSharedPointer<RecordingInfoChanger> recorder(qint64 id);

    struct OrderCall
    {
        QList<qint64> ids;
        QList<qint64> orders;
    };
    QList<OrderCall> orderCalls;

private:
    // Holds a share in each recorder, so the recorded calls remain when code under test drops its
    // pointer.
    QHash<qint64, QSharedPointer<RecordingInfoChanger>> m_changers;
};
