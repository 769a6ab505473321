#pragma once

#include <QList>
#include <QString>

struct AbstractError;

// One line of a playlist.
struct M3UItem
{
    enum Type : qint32 { Tag = 0, Uri = 1 };

    qint32 type = Uri;
    // As read, not trimmed.
    QString text;
};

// A playlist's lines sorted into tag lines and URI lines; comments and blank
// lines are dropped.
struct M3U
{
    QList<M3UItem> items;

    bool empty() const { return items.isEmpty(); }

    // Never fails; clears error when given.
    static M3U parse(const QString& text, AbstractError* error);
};
