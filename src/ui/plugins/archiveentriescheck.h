#pragma once

#include <QString>
#include <QtGlobal>

// What a look at an archive's listing, before any write, found.
enum class ArchiveEntriesCheck {
    Inside,     // every entry a plain file or folder below the folder, within the bound
    Unreadable, // not a ZIP archive, or its listing is damaged
    Outside,    // an absolute, "..", link or empty entry, or one resolving outside the folder
    TooLarge,   // the entries' unpacked sizes add up to more than the bound
    Duplicate,  // two entries name the same path (a second manifest.json, say)
};

// Reads only the archive's directory. The unpacker reads each entry up to
// the size listed there, so the bound holds for what is later written.
ArchiveEntriesCheck checkArchiveEntries(const QString& archivePath, const QString& folder, qint64 maxUnpackedSize);
