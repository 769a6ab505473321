#pragma once

#include <QList>
#include <QObject>
#include <QString>

// The user-level operations on the engine's downloads.
class AbstractDownloadsTopmostLogics : public QObject
{
    Q_OBJECT
public:
    explicit AbstractDownloadsTopmostLogics(QObject* parent = nullptr);
    ~AbstractDownloadsTopmostLogics() override;

public slots:
    // The reason goes to the log.
    virtual void removeDownloads(QList<qint64> ids, bool removeFiles, bool moveFilesToTrash, QString reason) = 0;
};
