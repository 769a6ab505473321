#pragma once

#include <QMetaType>
#include <QStringList>

// The module-specific parts of a new request that may be merged into an
// existing download.
struct AbstractDownloadMergeOptions
{
    QStringList options;

    bool operator==(const AbstractDownloadMergeOptions&) const = default;
};

Q_DECLARE_METATYPE(AbstractDownloadMergeOptions)
