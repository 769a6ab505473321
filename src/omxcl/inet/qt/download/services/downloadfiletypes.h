#pragma once

#include <QString>

struct AbstractDownloadPersistentInfo;

// File types by extension: 0 unknown, 1 audio, 2 video, 3 image, 4 document.
// Pure functions over fixed sets built once on first use.

// The text after the last "." (the whole name without one), lower-cased in
// ASCII only; video is consulted first, then audio, document and image.
int fileTypeByExtension(const QString& fileName);
// Gives every file of unknown type the type of its path; true when one changed.
bool assignFileTypes(AbstractDownloadPersistentInfo& info);
// The type holding the most bytes (unknown sizes count 0); on a tie the type
// met first among the files wins.
int dominantFileType(const AbstractDownloadPersistentInfo& info);
