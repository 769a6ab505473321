#pragma once

#include "inet/qt/download/abstractdownloadpersistentinfo.h"

#include <QString>

class E2eUser;

// A user's library of many finished downloads, stored as the engine stores
// them; their files are not on disk. Titles "library-00001.bin" on, the
// newest (the highest id) made last.
AbstractDownloadPersistentInfo e2eLibraryRecord(qint64 id, const QString& folder);
// With `filesWritten` the records say their files were written once, as a
// library whose files went since then.
bool e2eStoreLibrary(const E2eUser& user, qint64 count, bool filesWritten = false);
QString e2eLibraryTitle(qint64 id);
