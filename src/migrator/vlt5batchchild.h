#pragma once

#include <QtGlobal>

// A member of a previous version's batch. Downloads and information requests
// have keys of their own, so an id alone does not say which row it is.
struct Vlt5BatchChild
{
    enum Table { Downloads, InfoRequests };
    Table table = Downloads;
    qint64 id = 0;

    bool operator==(const Vlt5BatchChild& other) const { return table == other.table && id == other.id; }
};
