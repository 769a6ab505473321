/*
 * Computes a download's network priority from its own priority, its flags and its resume support.
 */
#include "downloadnetworkpriorityrule.h"

#include "inet/qt/download/abstractdownloadpersistentinfo.h"
#include "inet/qt/download/abstractdownloadsui.h"

int DownloadNetworkPriorityRule::priority(const AbstractDownloadPersistentInfo& info) const
{
    int p = info.priority;
    // Returned before any raise, which would turn this special value into an ordinary priority.
    if (p == AbstractDownloadsUi::DownloadPriorityDontDownload)
        return p;
    if (p == AbstractDownloadsUi::DownloadPriorityUnknown)
        p = AbstractDownloadsUi::DownloadPriorityNormal;
    constexpr quint64 finishedAndFinal =
        AbstractDownloadPersistentInfo::FlagFinalDownload | AbstractDownloadPersistentInfo::FlagFinished;
    // Both flags are needed: a finished download that is not final is still raised.
    if ((info.flags & finishedAndFinal) == finishedAndFinal)
        return p;
    // A normal-priority transfer without resume support ends at Normal + 60, an endless stream at
    // Normal + 30.
    p += 30;
    if (info.resumeSupport == AbstractDownloadsUi::DownloadResumeSupportAbsent
        && !(info.flags & AbstractDownloadPersistentInfo::FlagEndlessStream))
        p += 30;
    return p;
}
