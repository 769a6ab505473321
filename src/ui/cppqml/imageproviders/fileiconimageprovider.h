/*
 * Declares a synchronous image provider that shares ownership of the icon service it asks.
 */
#pragma once

#include <QQuickImageProvider>
#include <QSharedPointer>

class QtFilesAssociatedIconsAsPreviews;

// "image://file_icon/small/<path>" and ".../large/<path>": the icon of a file's type.
class FileIconImageProvider : public QQuickImageProvider
{
public:
    explicit FileIconImageProvider(QSharedPointer<QtFilesAssociatedIconsAsPreviews> icons);

    // Both size arguments are ignored; the word in the id picks the size.
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

private:
    QSharedPointer<QtFilesAssociatedIconsAsPreviews> m_icons;
};
