#pragma once

#include <QSharedPointer>
#include <QString>

// Marks a finished file as fetched from the internet, with the address it came
// from and the page that led to it; one implementation per platform.
class QtDownloadOriginMark
{
public:
    virtual ~QtDownloadOriginMark() = default;

    // Any thread. Replaces an earlier mark: an empty URL drops that part.
    // false when the file could not be marked; a file system that keeps no
    // such marks counts as success.
    virtual bool mark(const QString& path, const QString& originUrl, const QString& referrerUrl) = 0;

    static QSharedPointer<QtDownloadOriginMark> platformMark();
};
