#pragma once

#include <QHashFunctions>
#include <QMetaType>
#include <QString>

// A kind of error, apart from the download it happened to.
struct DownloadErrorAllowedToAutoRetry
{
    QString category; // compared case-sensitively
    int code = 0;

    bool operator==(const DownloadErrorAllowedToAutoRetry&) const = default;
    bool isValid() const { return !category.isEmpty() && code != 0; }

    // Once per process, so that the value travels through queued calls.
    static void registerMetaType();
};

inline size_t qHash(const DownloadErrorAllowedToAutoRetry& e, size_t seed = 0)
{
    return qHashMulti(seed, e.category, e.code);
}

Q_DECLARE_METATYPE(DownloadErrorAllowedToAutoRetry)
