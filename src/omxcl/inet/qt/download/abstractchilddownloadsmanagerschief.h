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

    // isAdded: the download became live; else it is about to be released.
    virtual void registerLiveDownload(const QSharedPointer<AbstractDownload>& download, bool isAdded) = 0;
};
