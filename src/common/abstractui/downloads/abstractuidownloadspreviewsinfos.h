#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QSharedPointer>

class AbstractDownloadsInfosKeeper;
class AbstractDownloadsPreviewsInfosKeeper;
class AbstractUiDownloadPreviewInfo;
class QtFilesAssociatedIcons;

// Makes the preview object of a download for QML; keeps none.
class AbstractUiDownloadsPreviewsInfos : public QObject
{
    Q_OBJECT

public:
    AbstractUiDownloadsPreviewsInfos(QSharedPointer<QtFilesAssociatedIcons> icons,
                                     QSharedPointer<AbstractDownloadsPreviewsInfosKeeper> previewsInfosKeeper,
                                     QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper,
                                     QObject* parent = nullptr);
    ~AbstractUiDownloadsPreviewsInfos() override;

    // A new object at every call, owned by the caller.
    Q_INVOKABLE AbstractUiDownloadPreviewInfo* preview(qint64 downloadId);
    // Whether a stored small preview image exists: lets a list row make its
    // preview object only when there is something to show.
    Q_INVOKABLE bool hasPreview(qint64 downloadId) const { return m_withPreview.contains(downloadId); }

signals:
    // Only when hasPreview(downloadId) turns; -1 after the records were all replaced.
    void hasPreviewChanged(qlonglong downloadId);

private:
    void reloadWithPreview();
    void recheck(const QList<qint64>& downloadIds);

    QSet<qint64> m_withPreview;
    QSharedPointer<QtFilesAssociatedIcons> m_icons;
    QSharedPointer<AbstractDownloadsPreviewsInfosKeeper> m_previewsInfosKeeper;
    QSharedPointer<AbstractDownloadsInfosKeeper> m_infosKeeper;
};
