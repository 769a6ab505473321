#pragma once

#include "tags/abstractuidownloadstagmanager.h"

#include <QSharedPointer>

class AbstractDownloadsTagsManager;
class DownloadsTagsDetailsKeeper;

// One tag of the engine of this process. Name and colour are as the engine
// stores them; a built-in tag's stay as they are.
class LocalUiDownloadsTagManager : public AbstractUiDownloadsTagManager
{
    Q_OBJECT
public:
    LocalUiDownloadsTagManager(int id, QSharedPointer<AbstractDownloadsTagsManager> tags,
                               QSharedPointer<DownloadsTagsDetailsKeeper> details, QObject* parent = nullptr);
    ~LocalUiDownloadsTagManager() override;

    QString name() const override;
    void setName(QString name) override;
    QColor color() const override;
    void setColor(QColor color) override;
    QList<double> downloadsIds() const override;
    QStringList defaultExtensions() const override;
    void setDefaultExtensions(QStringList extensions) override;
    QString defaultDownloadFolder() const override;
    void setDefaultDownloadFolder(QString folder) override;

    // Re-read from the engine, announcing what differs.
    void updateInfo();
    void updateDownloadsIds();
    bool updateDetails();

private:
    void storeInfo();
    void storeDetails();

    QSharedPointer<AbstractDownloadsTagsManager> m_tags;
    QSharedPointer<DownloadsTagsDetailsKeeper> m_details;
    QString m_name;
    QString m_color;
    QList<double> m_downloadsIds;
    QStringList m_defaultExtensions;
    QString m_defaultDownloadFolder;
};
