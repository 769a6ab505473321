#pragma once

#include "inet/qt/download/abstractdownloadpersistentinfo.h"
#include "inet/qt/download/abstractdownloadpriority.h"

#include <QObject>
#include <QString>

// Changes chosen fields of one download's record wherever its authoritative
// copy lives (live object, keeper, or a record still being built).
class AbstractDownloadInfoChanger : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

public slots:
    virtual void changeFlags(quint64 flags, bool setFlags) = 0;
    // The fields and modes of AbstractDownloadPersistentInfo::updateFields.
    virtual void updateWith(AbstractDownloadPersistentInfo info, qint64 fields, BitFlagsUpdateMode fum = BfumSet) = 0;
    virtual void setFilePath(int fileIndex, QString path, bool sanitizePath) = 0;
    // Files fileStartIndex..fileEndIndex, both included.
    virtual void setFilePriority(int fileStartIndex, int fileEndIndex, AbstractDownloadPriority priority) = 0;

signals:
    void infoChanged();

protected:
    // Gives files start..end the priority; false for a range outside the
    // list or when every file had it already.
    static bool applyFilesPriority(QList<AbstractDownloadFileInfo>& files, int start, int end,
                                   AbstractDownloadPriority priority)
    {
        if (start < 0 || start > end || end >= files.size())
            return false;
        bool changed = false;
        for (int i = start; i <= end; ++i) {
            if (files[i].priority != priority) {
                files[i].priority = priority;
                changed = true;
            }
        }
        return changed;
    }
};
