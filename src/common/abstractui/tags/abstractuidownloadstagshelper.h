#pragma once

#include <QObject>
#include <QSharedPointer>

class AbstractUiDownloadTagsHelper;
class AbstractUiDownloadsTagsManager;

// Makes the per-download tags helpers that QML delegates own.
class AbstractUiDownloadsTagsHelper : public QObject
{
    Q_OBJECT

public:
    AbstractUiDownloadsTagsHelper(QSharedPointer<AbstractUiDownloadsTagsManager> tagsManager,
                                  QObject* parent = nullptr);
    ~AbstractUiDownloadsTagsHelper() override;

    // A new object without a parent at every call: the caller owns it.
    Q_INVOKABLE AbstractUiDownloadTagsHelper* helper(double downloadId);

private:
    QSharedPointer<AbstractUiDownloadsTagsManager> m_tagsManager;
};
