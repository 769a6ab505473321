#pragma once

#include <QString>

class AbstractBridgeFiles;

// The name a file in use is moved to: "hotreplaced_<name>.<n>.bak" in its
// folder, n the smallest free number; empty when the path has no "/".
QString hotReplacedName(const AbstractBridgeFiles& files, const QString& path);

// Puts a copy of the own executable at the path, first deleting what stands
// there or, when that fails, moving it to its hot-replaced name; never
// overwrites what could be neither deleted nor moved.
bool replaceFileWithSelf(AbstractBridgeFiles& files, const QString& path, const QString& ownExecutable);
