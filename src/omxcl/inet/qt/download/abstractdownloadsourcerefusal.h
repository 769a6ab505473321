#pragma once

#include <QObject>
#include <QVariant>

// A download tried on another module's finished download marks the moment it recognises
// that source as its own kind (a body that parses as its playlist or torrent). From then
// on its failure is the build's: going back to the source would save the page or playlist
// text as the user's file. A candidate that never marks (the body is not its kind) still
// lets the build go back. Kept as a property of the download so that no module's
// interface changes.
inline void setSourceRecognised(QObject* download, bool recognised)
{
    download->setProperty("vltSourceRecognised", recognised);
}

inline bool isSourceRecognised(const QObject* download)
{
    return download && download->property("vltSourceRecognised").toBool();
}
