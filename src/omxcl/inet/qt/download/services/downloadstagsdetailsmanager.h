/*
 * Declares a listener between the tags manager and the details keeper; once constructed it works
 * by itself, through a private slot.
 */
#pragma once

#include <QObject>
#include <QSharedPointer>

class DownloadsTagsDetailsKeeper;
class QtAbstractTagsManager;

// Drops a tag's details when the tag goes.
class DownloadsTagsDetailsManager : public QObject
{
    Q_OBJECT

public:
    DownloadsTagsDetailsManager(QSharedPointer<DownloadsTagsDetailsKeeper> keeper,
                                QSharedPointer<QtAbstractTagsManager> tagsManager, QObject* parent = nullptr);
    ~DownloadsTagsDetailsManager() override;

private slots:
    void onTagRemoved(int id);

private:
    // Shared ownership keeps both objects alive as long as this one listens.
    QSharedPointer<DownloadsTagsDetailsKeeper> m_keeper;
    QSharedPointer<QtAbstractTagsManager> m_tagsManager;
};
