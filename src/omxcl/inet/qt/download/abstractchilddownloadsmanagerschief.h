#pragma once

#include <QObject>
#include <QSharedPointer>

class AbstractDownload;

// Gives each live download that needs one its child-downloads manager and
// keeps parents' packs up to date as children come and go.
class AbstractChildDownloadsManagersChief : public QObject
{
    Q_OBJECT
public:
    explicit AbstractChildDownloadsManagersChief(QObject* parent = nullptr);
    ~AbstractChildDownloadsManagersChief() override;

    virtual void registerDownload(const QSharedPointer<AbstractDownload>& download, bool doRegister) = 0;
};
