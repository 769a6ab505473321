#pragma once

#include <QObject>
#include <QSharedPointer>

class AbstractDownloadsInfos3Keeper;
class AbstractUiDownloadInfo3;

// Makes the converted-files object of a download for QML; keeps none.
class AbstractUiDownloadsInfos3 : public QObject
{
    Q_OBJECT

public:
    explicit AbstractUiDownloadsInfos3(QSharedPointer<AbstractDownloadsInfos3Keeper> keeper,
                                       QObject* parent = nullptr);
    ~AbstractUiDownloadsInfos3() override;

    // A new object at every call, owned by the caller.
    Q_INVOKABLE AbstractUiDownloadInfo3* info(qint64 id);

private:
    QSharedPointer<AbstractDownloadsInfos3Keeper> m_keeper;
};
