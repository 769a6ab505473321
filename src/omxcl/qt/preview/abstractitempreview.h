#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QSize>
#include <QString>

// One encoded preview image; the empty preview has null data and an invalid size.
struct AbstractItemPreview
{
    QByteArray data;
    QString mimeType;
    QSize size;

    bool operator==(const AbstractItemPreview&) const = default;
    bool isEmpty() const { return data.isNull(); }
};

Q_DECLARE_METATYPE(AbstractItemPreview)
