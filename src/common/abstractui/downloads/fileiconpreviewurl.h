#pragma once

#include <QString>
#include <QUrl>

// The address of a file-type icon of the QML facade's "file_icon" image
// provider: "image://file_icon/<size>/<file name, percent-encoded>". Encoded so
// that '#', '?' or '%' in a name neither cut nor garble the id.
QUrl fileIconPreviewUrl(const QString& size, const QString& fileName);

// The provider's side: the file name of an id "<size>/<encoded name>" (the
// part of the URL after "image://file_icon/"); empty without a '/'.
QString fileNameOfFileIconPreviewId(const QString& id);
