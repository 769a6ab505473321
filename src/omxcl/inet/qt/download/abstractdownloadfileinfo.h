#pragma once

#include "data/qt/qtsharedvalue.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

enum AbstractFileType { UnknownFile = 0, AudioFile = 1, VideoFile = 2 };

// Media details of one file.
struct AbstractFileDetails
{
    int type = UnknownFile;
    QString contentType;
    QString format;
    int width = 0;
    int height = 0;
    int bitrate = 0;
    int fps = 0;
    int duration = 0;
    QString language;

    bool operator==(const AbstractFileDetails&) const = default;
    // Null texts, not empty ones: their stored forms differ.
    bool isDefault() const
    {
        return type == UnknownFile && contentType.isNull() && format.isNull() && width == 0 && height == 0
            && bitrate == 0 && fps == 0 && duration == 0 && language.isNull();
    }
};

// What a file is: shared by a download's file records and by resource versions.
struct AbstractDownloadFileDescription
{
    int originType = 1;
    QtSharedValue<AbstractFileDetails> details;
    QString path;
    qint64 size = -1;
    QDateTime lastModified;

    bool operator==(const AbstractDownloadFileDescription&) const = default;

    // The name becomes `name` with the old extension, if any, kept.
    void renameKeepingExtension(const QString& name);
    // "[yyyy-MM-dd] name"; nothing for an empty path or an invalid date.
    void prefixDate(const QDate& date);
};

// The name-only forms of the two helpers above; an empty name stays empty.
void replaceFileNameKeepingSuffix(QString& name, const QString& title);
void prependDateToFileName(QString& name, const QDate& date);

struct AbstractDownloadFileSection
{
    qint64 offset = 0;
    qint64 size = 0;
    qint64 done = 0;

    bool operator==(const AbstractDownloadFileSection&) const = default;
};

// One file of a download; `path` is the final name relative to the destination.
struct AbstractDownloadFileInfo : AbstractDownloadFileDescription
{
    enum FileFlag {
        FileCreated = 0x1,
        FilePreallocated = 0x2,
        FileCountedComplete = 0x4,
        FileMediaReadyToPlay = 0x8,
    };

    // Side by side: apart, each int would take eight bytes.
    int priority = 10;
    int flags = 0;
    QList<AbstractDownloadFileSection> sections;
    qint64 writeOffset = 0;
    QString tmpPath;

    bool operator==(const AbstractDownloadFileInfo&) const = default;

    bool isSelected() const { return priority != 0; }
    bool isCreated() const { return flags & FileCreated; }
    qint64 doneBytes() const;
    bool isComplete() const { return doneBytes() == size; }
    // The name the file has on disk.
    const QString& nameOnDisk() const { return tmpPath.isEmpty() ? path : tmpPath; }
    // Audio or video a player can preview, by the extension of the name.
    bool isPreviewableMediaFile() const;
};

Q_DECLARE_METATYPE(AbstractDownloadFileInfo)
