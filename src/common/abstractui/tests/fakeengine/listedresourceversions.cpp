/*
 * Fills one version entry for the selector that fake downloads offer. What describes the media
 * goes into the file's details, while the size is kept beside them on the file itself.
 */
#include "listedresourceversions.h"

AbstractDownloadResourceVersionSelector::CompositeVersion ListedResourceVersions::version(int type,
                                                                                        const QString& format,
                                                                                        int width, int height,
                                                                                        const QString& language,
                                                                                        qint64 size)
{
    CompositeVersion v;
    v.file.details.edit().type = type;
    v.file.details.edit().format = format;
    v.file.details.edit().width = width;
    v.file.details.edit().height = height;
    // Not a parameter: a version with width and height 0 gets 30 as well.
    v.file.details.edit().fps = 30;
    v.file.details.edit().language = language;
    v.file.size = size;
    return v;
}
