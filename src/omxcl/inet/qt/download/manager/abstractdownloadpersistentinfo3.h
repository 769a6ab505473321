#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>

// What conversions of a download's finished files produced, kept apart from
// the download record and read on demand.
struct AbstractDownloadPersistentInfo3
{
    enum Field : quint64 { Mp3Part = 0x1, Mp4Part = 0x2, AllFields = ~quint64(0) };

    struct File
    {
        QString path;
        qint64 size = -1;

        bool operator==(const File&) const = default;
    };

    struct Part
    {
        QString dir;
        QList<File> files;

        bool operator==(const Part&) const = default;
        bool isEmpty() const { return dir.isEmpty() && files.isEmpty(); }

        // {"dir", "files": [{"path", "size"}]}, a file without a path as an
        // empty map; an empty part is an invalid variant.
        QVariant toVariant() const;
        static Part fromVariant(const QVariant& value);
    };

    Part mp3;
    Part mp4;

    bool operator==(const AbstractDownloadPersistentInfo3&) const = default;
    bool isEmpty() const { return mp3.isEmpty() && mp4.isEmpty(); }

    // Copies the parts selected by `fields` that differ; true when one was copied.
    bool updateFields(const AbstractDownloadPersistentInfo3& other, quint64 fields);
};

Q_DECLARE_METATYPE(AbstractDownloadPersistentInfo3)
