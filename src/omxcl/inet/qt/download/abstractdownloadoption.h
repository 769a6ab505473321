#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QVariant>

// Per-download options, keyed by single bits so that a download can declare
// the keys it accepts as one mask ("supportedOptions").
struct AbstractDownloadOption
{
    Q_GADGET
public:
    enum Option : quint64 {
        AddDateToFileName = 0x1,
        PreferredFileType = 0x2,
        PreferredVideoHeight = 0x4,
        PreferredSubtitlesLanguagesCodes = 0x8,
        DownloadSubtitles = 0x10,
        PreferredFileFormat = 0x20,
        PreferredTitle = 0x40,
        PreferredLanguageCode = 0x80,
    };
    // Its keys name the settings of the options' defaults.
    Q_ENUM(Option)
};

// The stored form is a list of {"o": key, "v": value}; a later key wins.
QHash<quint64, QVariant> optionsFromVariantList(const QList<QVariant>& list);
QList<QVariant> optionsToVariantList(const QHash<quint64, QVariant>& options);
