#pragma once

#include "inet/qt/download/abstractdownloadpersistentinfo.h"

#include <QObject>

// Changes the stored record of one download inside the engine's keepers and
// reports the change, so that the keepers and the live download stay in step.
class AbstractDownloadInfoChanger : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

public slots:
    virtual void changeFlags(quint64 flags, bool setFlags) = 0;
    // The fields and modes of AbstractDownloadPersistentInfo::updateFields.
    virtual void updateWith(AbstractDownloadPersistentInfo info, qint64 fields, BitFlagsUpdateMode fum) = 0;
    void updateWith(AbstractDownloadPersistentInfo info, qint64 fields) { updateWith(info, fields, BfumSet); }

signals:
    void infoChanged();
};
