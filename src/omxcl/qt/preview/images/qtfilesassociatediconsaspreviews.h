#pragma once

#include "qt/preview/abstractitempreview.h"

#include <QHash>
#include <QObject>
#include <QSharedPointer>
#include <QSize>

class QtFilesAssociatedIcons;

// The icon of a file's type as a PNG preview of a small or a large size,
// cached per type for the run. Takes no lock: one thread at a time.
class QtFilesAssociatedIconsAsPreviews : public QObject
{
    Q_OBJECT

public:
    QtFilesAssociatedIconsAsPreviews(QSharedPointer<QtFilesAssociatedIcons> icons, const QSize& smallSize,
                                     const QSize& largeSize, QObject* parent = nullptr);
    ~QtFilesAssociatedIconsAsPreviews() override;

    // Transparent margins are cut only when what is left is less than half as
    // wide and as high, so that small icons keep their usual look.
    AbstractItemPreview smallIcon(const QString& path);
    // Transparent margins are always cut.
    AbstractItemPreview largeIcon(const QString& path);

private:
    AbstractItemPreview iconPreview(const QString& path, const QSize& size, QHash<int, AbstractItemPreview>& cache,
                                    bool crop);

    QSharedPointer<QtFilesAssociatedIcons> m_icons;
    QSize m_smallSize;
    QSize m_largeSize;
    QHash<int, AbstractItemPreview> m_smallCache;
    QHash<int, AbstractItemPreview> m_largeCache;
};
