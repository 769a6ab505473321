#pragma once

#include <QtGlobal>
#include <string>

// Progress on the program's launcher or taskbar entry.
class AppProgressUiManager
{
public:
    virtual ~AppProgressUiManager() = default;
    // total -1: indeterminate.
    virtual void setProgress(qint64 done, qint64 total) = 0;
    virtual void setProgressState(bool visible, bool second) = 0;
    // Left to the shell that calls them; no effect in our implementations.
    virtual void setProgressPaused(bool paused) { Q_UNUSED(paused); }
    virtual void setProgressError(bool error) { Q_UNUSED(error); }
    // Speed texts, empty for none; a sink without a place for them ignores them.
    virtual void setDownloadSpeedText(const std::string& text) { Q_UNUSED(text); }
    virtual void setUploadSpeedText(const std::string& text) { Q_UNUSED(text); }
};
