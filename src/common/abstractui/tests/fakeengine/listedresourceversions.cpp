#include "listedresourceversions.h"

AbstractDownloadResourceVersionSelector::CompositeVersion ListedResourceVersions::version(int type,
                                                                                        const QString& format,
                                                                                        int width, int height,
                                                                                        const QString& language,
                                                                                        qint64 size)
{
    CompositeVersion v;
    v.file.details.type = type;
    v.file.details.format = format;
    v.file.details.width = width;
    v.file.details.height = height;
    v.file.details.fps = 30;
    v.file.details.language = language;
    v.file.size = size;
    return v;
}
