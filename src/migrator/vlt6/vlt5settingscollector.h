#pragma once

#include <QSet>

#include "app/qt/qtnetworkauthscope.h"
#include "vlt6importset.h"

class PortablePathsMapper;
class QtAppAbstractSettingsManager;
class SettingsMgr;

// The previous version's settings as current settings, proxy credentials,
// the installation's id and the few values kept outside the settings.
// Reads only.
class Vlt5SettingsCollector
{
public:
    // `current` gives the lists the old ones merge into; `storedScopes` the
    // proxy credentials already kept.
    static Vlt6SettingsPart collect(const SettingsMgr& old, const QtAppAbstractSettingsManager& current,
                                    const QSet<QtNetworkAuthScope>& storedScopes, const PortablePathsMapper* mapper);

    // The items of both blank-separated lists, each once, joined by blanks.
    static QString mergedList(const QString& a, const QString& b);
    // Theme and delete-button choices kept in the old view state; -1 each
    // when it holds none.
    static QPair<qint32, qint32> viewStateChoices(const QString& viewState);
};
