#pragma once

#include <QObject>
#include <QVariant>

// A download tried on another module's finished download may find that source to be of
// its own kind and still unusable (a playlist that parses as one and is refused). The
// build then ends with that download's error instead of going back to the source. Kept
// as a property of the download so that no module's interface changes.
inline void setSourceRefusedAsOwn(QObject* download, bool refused)
{
    download->setProperty("vltSourceRefusedAsOwn", refused);
}

inline bool isSourceRefusedAsOwn(const QObject* download)
{
    return download && download->property("vltSourceRefusedAsOwn").toBool();
}
