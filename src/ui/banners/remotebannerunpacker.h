#pragma once

#include <QByteArray>
#include <QString>

#include "app/qt/abstracterror.h"

class RemoteQmlCodeSecurityChecker;

// Unpacks a banner archive held in memory into dstDir, which is emptied
// first; every ".qml" and ".js" entry must pass the checker. After an error
// no dstDir is left; an archive that does not open leaves dstDir untouched.
AbstractError unpackRemoteBanner(const QByteArray& archive, const QString& dstDir,
                                 const RemoteQmlCodeSecurityChecker& checker);

// What a banner may unpack to at most: far beyond any banner, far below
// what a small archive of repeated bytes inflates to.
inline constexpr qint64 RemoteBannerEntrySizeLimit = 32 * 1024 * 1024;
inline constexpr qint64 RemoteBannerUnpackedSizeLimit = 64 * 1024 * 1024;
