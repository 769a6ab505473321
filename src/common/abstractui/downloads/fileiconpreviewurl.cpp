/*
 * Builds the address of a file-type icon and recovers the file name from its id.
 */
#include "downloads/fileiconpreviewurl.h"

QUrl fileIconPreviewUrl(const QString& size, const QString& fileName)
{
    // "a#b.txt" becomes "a%23b.txt"; StrictMode makes QUrl take the encoded text without trying to
    // correct it.
    return QUrl(QStringLiteral("image://file_icon/") + size + QLatin1Char('/')
                    + QString::fromLatin1(QUrl::toPercentEncoding(fileName)),
                QUrl::StrictMode);
}

QString fileNameOfFileIconPreviewId(const QString& id)
{
    // The first slash ends the size; the encoded name has none, as '/' became "%2F".
    const qsizetype slash = id.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return {};
    return QUrl::fromPercentEncoding(id.mid(slash + 1).toUtf8());
}
