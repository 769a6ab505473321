/*
 * Declares three read-only properties that are worked out together but signalled one by one. The
 * chosen addresses are kept in members, so reading a property does no lookup.
 */
#pragma once

#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QUrl>

class AbstractDownloadsInfosKeeper;
class AbstractDownloadsPreviewsInfosKeeper;
class QtFilesAssociatedIcons;

// Which picture QML shows for a download: its stored preview images, or the
// icon of its main file's type in both sizes.
class AbstractUiDownloadPreviewInfo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QUrl small READ small NOTIFY smallChanged)
    Q_PROPERTY(QUrl large READ large NOTIFY largeChanged)
    Q_PROPERTY(bool usingFileIconPreview READ usingFileIconPreview NOTIFY usingFileIconPreviewChanged)

public:
    // Any of the three shared pointers may be null; its source is then skipped. The constructor
    // already runs update(), before a listener can connect, so read the getters once for the first
    // values.
    AbstractUiDownloadPreviewInfo(qint64 downloadId, QSharedPointer<QtFilesAssociatedIcons> icons,
                                  QSharedPointer<AbstractDownloadsPreviewsInfosKeeper> previewsInfosKeeper,
                                  QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper, QObject* parent = nullptr);
    ~AbstractUiDownloadPreviewInfo() override;

    // Empty when neither a stored preview nor an icon was found.
    QUrl small() const { return m_small; }
    QUrl large() const { return m_large; }
    // True only while both addresses are icon addresses; false also when there is no picture.
    bool usingFileIconPreview() const { return m_usingFileIconPreview; }

signals:
    void smallChanged();
    void largeChanged();
    void usingFileIconPreviewChanged();

private slots:
    void update();

private:
    // Empty without an infos keeper, a record or files, which rules out the icon.
    QString mainFileName() const;

    qint64 m_downloadId;
    QSharedPointer<QtFilesAssociatedIcons> m_icons;
    QSharedPointer<AbstractDownloadsPreviewsInfosKeeper> m_previewsInfosKeeper;
    QSharedPointer<AbstractDownloadsInfosKeeper> m_infosKeeper;
    // The values last set by update(), which compares new ones against them.
    QUrl m_small;
    QUrl m_large;
    bool m_usingFileIconPreview = false;
};
