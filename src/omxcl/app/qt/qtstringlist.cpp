/*
 * Holds a string list and reports replacements, either as a plain reset or as a set difference.
 */
#include "qtstringlist.h"

#include <QSet>

QtStringList::QtStringList(const QStringList& list, QObject* parent) : QObject(parent), m_list(list)
{
}

void QtStringList::reset(const QStringList& list)
{
    m_list = list;
    emit wasReset();
}

void QtStringList::set(const QStringList& list)
{
    const QSet<QString> oldSet(m_list.cbegin(), m_list.cend());
    const QSet<QString> newSet(list.cbegin(), list.cend());
    m_list = list;
    // subtract() changes its set in place, hence the copies. Going from a, b to b, c adds c and
    // removes a; a mere reordering yields neither.
    const QStringList added = QSet<QString>(newSet).subtract(oldSet).values();
    const QStringList removed = QSet<QString>(oldSet).subtract(newSet).values();
    if (!added.isEmpty() || !removed.isEmpty())
        emit changed(added, removed);
}
