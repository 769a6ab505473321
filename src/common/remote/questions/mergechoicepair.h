#pragma once

#include <QVariantHash>
#include <optional>

// The (new id, existing id) pair that names a merge question in a message;
// none when either id does not convert, so the message is dropped.
struct MergeChoicePair
{
    qint64 newDownloadId = 0;
    qint64 existingDownloadId = 0;

    static std::optional<MergeChoicePair> read(const QVariantHash& hash);
    void writeTo(QVariantHash& hash) const;
};
