#pragma once

#include <QString>

// The Windows "Program Files" folder from the environment ("programw6432",
// else "programfiles"), "/" separators; empty where neither is set, as here.
QString programFilesFolder();
// The same, or "C:/Program Files" when it is empty.
QString programFilesFolderOrDefault();
