#pragma once

#include <QList>
#include <QSharedPointer>

class AppMiscData;

// Keeps the stored next download id a block ahead of the ids added: one write a block, not one
// an add (each write held the engine's reads of the same file through SQLite's busy wait). The
// next start's counter begins at the stored id, or above the largest stored download where a
// kill came between an add and its write, so ids stay unique across runs either way.
class AppDownloadIdReservation
{
public:
    static constexpr qint64 Block = 1024;

    explicit AppDownloadIdReservation(QSharedPointer<AppMiscData> miscData);

    // The ids of one add; writes only when one of them reaches the reserved bound.
    void added(const QList<qint64>& ids);
    int writes() const { return m_writes; }

private:
    QSharedPointer<AppMiscData> m_miscData;
    qint64 m_reserved = 0;
    int m_writes = 0;
};
