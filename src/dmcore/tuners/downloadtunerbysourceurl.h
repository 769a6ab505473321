#pragma once

#include <QStringList>
#include <QUrl>

// The folder rule by address: folders the user chose are remembered under
// keys of the download's host and directory.
class DownloadTunerBySourceUrl
{
public:
    // No keys for an address without a host; else the key of the host (with
    // its port when the address names one), then that of host and directory.
    // Scheme, user info, query and fragment take no part.
    static QStringList urlKeys(const QUrl& url);
};
