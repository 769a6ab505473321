/*
 * Declares the tag record and its reader; the provider pointer is only kept, never deleted here.
 */
#pragma once

#include <QColor>
#include <QHash>
#include <QString>

class DBProvider;

struct TagInfo
{
    qint32 id = 0;
    QString title;
    QColor color;
    // Not filled by load(), so it stays false there.
    bool flag = false;
};

// The previous version's table "tags".
class TagsProvider
{
public:
    explicit TagsProvider(DBProvider* provider);
    virtual ~TagsProvider() = default;

    QHash<qint32, TagInfo> load();

private:
    DBProvider* m_provider;
};
