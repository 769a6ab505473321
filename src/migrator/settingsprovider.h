#pragma once

#include <QHash>
#include <QVariant>

#include "vlt5settings.h"

class DBProvider;

// The previous version's table "settings" (key, value), read whole.
class SettingsProvider
{
public:
    explicit SettingsProvider(DBProvider* provider);
    virtual ~SettingsProvider() = default;

    // Keys that name no setting share the entry under Unknown: the last one wins.
    QHash<Settings::Setting, QVariant> load();

private:
    DBProvider* m_provider;
};
