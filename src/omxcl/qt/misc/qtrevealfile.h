#pragma once

#include <QString>

// Shows a file selected in its folder; with openFolderWhenFileMissing a missing
// file opens its folder instead. False when nothing could be opened.
bool openFolderAndSelectFile(const QString& path, bool openFolderWhenFileMissing);
// Opens a folder in the file manager; false when nothing could be opened.
bool openFolder(const QString& path);
