#pragma once

#include <QUrl>

#include "inet/qt/download/abstractdownloadresourceversionselector.h"

struct ExtendedM3U;

// The variants of a master playlist as selectable versions: a plain version
// per variant, or a composite one of the video playlist and a separate audio
// rendition. The list is filled once, here; sorting and the default choice
// are the base's and the downloads'.
class M3UMasterPlaylistDownloadResourceVersionSelector : public AbstractDownloadResourceVersionSelector
{
    Q_OBJECT

public:
    M3UMasterPlaylistDownloadResourceVersionSelector(const ExtendedM3U* masterPlaylist, const QUrl& masterPlaylistUrl,
                                                     bool withFileNames, QObject* parent = nullptr);
    ~M3UMasterPlaylistDownloadResourceVersionSelector() override;
};
