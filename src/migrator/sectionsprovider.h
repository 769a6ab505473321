#pragma once

#include <QList>

class DBProvider;

// One byte range of a file that the previous version had fetched.
class HttpSection
{
public:
    virtual ~HttpSection() = default;
    qint64 offset = 0;
    qint64 length = 0;
};

// The previous version's fetched ranges of web downloads ("sections").
class SectionsProvider
{
public:
    explicit SectionsProvider(DBProvider* provider);
    virtual ~SectionsProvider() = default;

    // In query order, unsorted.
    QList<HttpSection> sections(qint64 downloadId);

private:
    DBProvider* m_provider;
};
