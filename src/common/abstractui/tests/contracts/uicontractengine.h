#pragma once

#include "inet/qt/download/abstractdownloadfileinfo.h"
#include "inet/qt/download/abstractdownloadpersistentinfo.h"

#include <QList>
#include <QUrl>

// The engine behind a user interface object under check, as the checks drive
// it: the local fixture calls the engine of the same process, a remote one
// the engine behind its peer.
class UiContractEngine
{
public:
    virtual ~UiContractEngine();

    // A finished-or-not download the user interface shows (createdBy 1) with
    // these files in a folder of its own; its id.
    virtual qint64 addDownload(const QList<AbstractDownloadFileInfo>& files) = 0;
    // Makes the download ask what to do about its file at fileIndex, which
    // already exists on disk.
    virtual void askFileExists(qint64 id, int fileIndex) = 0;
    // The record as the engine holds it now; an empty record once it is gone.
    virtual AbstractDownloadPersistentInfo record(qint64 id) const = 0;
    // A URL that the engine builds into one download, a different one for
    // each `name`.
    virtual QUrl buildableUrl(const QString& name) const = 0;
    // Lets the work queued on either side run, a fraction of a second at most.
    virtual void settle();
};

// What a check takes: the interface object and the engine behind it.
template <class Interface>
struct UiContractFixture
{
    Interface* object = nullptr;
    UiContractEngine* engine = nullptr;
    // A user interface whose engine runs elsewhere: the engine numbers the
    // downloads it builds, so a single download does not carry the request id.
    bool remote = false;
};
