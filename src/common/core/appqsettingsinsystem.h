#pragma once

#include <QSettings>

// Two diagnostic values about the downloads list, kept in the user's native
// settings store so that they outlive an erased data folder.
class AppQSettingsInSystem : public QSettings
{
public:
    // 0 not recorded, 1 the list was empty, 2 it held downloads.
    enum DownloadsListState
    {
        NotRecorded = 0,
        EmptyList = 1,
        ListWithDownloads = 2,
    };

    // The native store of the application's organization and name.
    AppQSettingsInSystem();

    int downloadsListState() const;
    void setDownloadsListState(int state);
    bool gotLostDownloads() const;
    void setGotLostDownloads(bool value);
};
