#pragma once

#include <QMetaType>
#include <QString>

// What happens when a file to be created exists.
enum AbstractDownloadExistingFileReaction { DefrNotSpecified = 0, DefrAsk = 1, DefrRename = 2, DefrOverwrite = 3 };

// The user's answer to an existing file.
enum AbstractDownloadFileExistsAction { DfeaRename = 0, DfeaOverwrite = 1, DfeaAbort = 2 };

// The settings every download is given by the engine.
struct AbstractDownloadSettings
{
    // Without the dot; empty means files are written under their final names.
    QString partialDownloadFileSuffix;
    bool takeLastModifiedDateFromServer = false;
    int existingFileReaction = DefrRename;

    bool operator==(const AbstractDownloadSettings&) const = default;
};

Q_DECLARE_METATYPE(AbstractDownloadExistingFileReaction)
Q_DECLARE_METATYPE(AbstractDownloadFileExistsAction)
Q_DECLARE_METATYPE(AbstractDownloadSettings)
