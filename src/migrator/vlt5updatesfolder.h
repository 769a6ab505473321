#pragma once

#include <QString>

// Removes the previous version's "updates" folder with its contents. A link
// in its place loses only itself: what it points to is not the importer's.
// True when nothing is left at the path.
bool removeVlt5UpdatesFolder(const QString& path);
