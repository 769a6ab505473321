#pragma once

#include <QObject>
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

private:
    QSharedPointer<QtFilesAssociatedIcons> m_icons;
    QSharedPointer<AbstractDownloadsPreviewsInfosKeeper> m_previewsInfosKeeper;
    QSharedPointer<AbstractDownloadsInfosKeeper> m_infosKeeper;
};
