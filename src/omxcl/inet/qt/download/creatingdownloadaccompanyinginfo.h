#pragma once

#include <QMetaType>
#include <QSharedPointer>
#include <QString>

class AbstractDownloadPersistentInfoTuner;

// Travels with a download while it is created, so that a later run of the
// tuners can tell a folder one of them suggested from one the user chose.
struct CreatingDownloadAccompanyingInfo
{
    QString suggestedFolder;
    // Compared by identity only.
    const AbstractDownloadPersistentInfoTuner* suggestingTuner = nullptr;
};

Q_DECLARE_METATYPE(QSharedPointer<CreatingDownloadAccompanyingInfo>)
