#pragma once

#include "app/qt/abstracterror.h"

#include <QUrl>

struct ExtendedM3U;

// The playlists a master names, resolved against its URL, are fetched over HTTP(S) only:
// a server's master must not make us read local files or speak other schemes.
AbstractError checkM3UMasterUrls(const ExtendedM3U& master, const QUrl& masterUrl, const char* source);
