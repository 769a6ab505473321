#pragma once

#include <QMetaType>
#include <QSize>
#include <QUrl>

// A picture that a download announces for its preview.
struct AbstractItemPreviewSource
{
    QUrl url;
    QSize size;

    bool operator==(const AbstractItemPreviewSource&) const = default;
};

Q_DECLARE_METATYPE(AbstractItemPreviewSource)
