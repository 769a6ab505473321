#pragma once

#include <QList>
#include <QUrl>
#include <QVariant>

#include "inet/qt/download/abstractdownloadsourceinfo.h"

// The init data a media download hands to its HLS and fragments children; the
// keys bind this library and the modules that read them.

// "masterPlaylistUrl", "mediaPlaylistUrl", each only when valid; invalid
// QVariant when neither is.
QVariant hlsStreamInitData(const QUrl& masterPlaylistUrl, const QUrl& mediaPlaylistUrl);
// "fragmentsSourceList" (source maps in order), "fragmentsMerge"; invalid
// QVariant for no sources.
QVariant fragmentsInitData(const QList<AbstractDownloadSourceInfo>& sources, bool merge);
