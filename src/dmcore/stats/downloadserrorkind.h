#pragma once

#include <QHashFunctions>
#include <string>

#include "app/qt/abstracterror.h"

// What the error statistics tell errors apart by: the code and, for a real
// error, the category; where it was raised and its text take no part.
struct DownloadsErrorKind
{
    int code = 0;
    std::string category;

    DownloadsErrorKind() = default;
    explicit DownloadsErrorKind(const AbstractError& error)
        : code(error.code), category(error.code != 0 ? error.category : std::string())
    {
    }

    bool operator==(const DownloadsErrorKind&) const = default;
};

inline size_t qHash(const DownloadsErrorKind& kind, size_t seed = 0)
{
    return qHashMulti(seed, kind.code, QByteArrayView(kind.category.data(), qsizetype(kind.category.size())));
}
