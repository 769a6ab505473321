#pragma once

#include <QString>

// Shows a file selected in its folder; with openFolderWhenFileMissing a missing
// file opens its folder instead. False when nothing could be opened.
bool openFolderAndSelectFile(const QString& path, bool openFolderWhenFileMissing);
// Opens a folder in the file manager; false when nothing could be opened.
bool openFolder(const QString& path);
// Opens a local file or folder with its application; a path starting with "//"
// (either separator) goes as a "file:" URL of that form. False when nothing opened.
bool openLocalPath(const QString& path);
