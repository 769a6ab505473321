#pragma once

#include "inet/qt/download/services/abstractdownloadsstoragesavailablespacemanager.h"

#include <QStringList>
#include <atomic>

// The engine's space manager with free bytes the test sets: every path has
// them once set, the real ones before. Counts the questions it answers.
class FixedSpaceManager : public AbstractDownloadsStoragesAvailableSpaceManager
{
    Q_OBJECT
public:
    FixedSpaceManager();

    static constexpr qint64 kReal = -2;
    std::atomic<qint64> available{kReal};
    mutable std::atomic<int> questions{0};

    qint64 bytesAvailable(const QString& path) const override;
};
