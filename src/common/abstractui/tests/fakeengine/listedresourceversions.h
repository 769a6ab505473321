#pragma once

#include "inet/qt/download/abstractdownloadresourceversionselector.h"

// An engine version selector offering the versions a test lists.
class ListedResourceVersions : public AbstractDownloadResourceVersionSelector
{
    Q_OBJECT
public:
    static CompositeVersion version(int type, const QString& format, int width, int height,
                                    const QString& language = {}, qint64 size = 100);
    void setVersions(const QList<CompositeVersion>& versions) { m_versions = versions; }
};
