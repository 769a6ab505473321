#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <type_traits>

// Qt's implicitly shared containers look at their share count with a relaxed
// read before they change in place, so what a plain copy reads in another
// thread after the owner's lock is released is not ordered before the owner's
// next change. qtUnsharedCopy(), called under the owner's lock, gives a copy
// whose storage (and that of every value the owner may change in place) is
// its own: the reader then shares nothing with the writer.
//
// Keys of sets and hashes are left shared: a container never changes a key in
// place, and the last drop of a shared key orders with acquire and release.
// A value type its owner changes in place gives a `void qtUnshare(T&)`.

// Any other value is copied as it is: its owner replaces it whole, never
// changes it in place (a record's texts and lists are assigned anew).
template <typename T> void qtUnshare(T&) {}

inline void qtUnshare(QString& s) { s.detach(); }
inline void qtUnshare(QByteArray& b) { b.detach(); }
// Its setter detaches the date's own storage, where it has one.
inline void qtUnshare(QDateTime& d)
{
    if (d.isValid())
        d.setMSecsSinceEpoch(d.toMSecsSinceEpoch());
}
// The object is shared on purpose; the pointer's counts are ordered.
template <typename T> void qtUnshare(QSharedPointer<T>&) {}

template <typename T> void qtUnshare(QList<T>& list);
template <typename T> void qtUnshare(QSet<T>& set);
template <typename K, typename V> void qtUnshare(QHash<K, V>& hash);
template <typename K, typename V> void qtUnshare(QMap<K, V>& map);

// An empty container drops its storage rather than copy it.
template <typename Container> bool qtUnshareEmpty(Container& c)
{
    if (!c.isEmpty())
        return false;
    c = {};
    return true;
}

template <typename T> void qtUnshare(QList<T>& list)
{
    if (qtUnshareEmpty(list))
        return;
    list.detach();
    if constexpr (!std::is_trivially_copyable_v<T>) {
        for (T& value : list)
            qtUnshare(value);
    }
}

template <typename T> void qtUnshare(QSet<T>& set)
{
    if (!qtUnshareEmpty(set))
        set.detach();
}

// A hash or a map: its storage, then each value.
template <typename Map> void qtUnshareMapped(Map& map)
{
    if (qtUnshareEmpty(map))
        return;
    map.detach();
    if constexpr (!std::is_trivially_copyable_v<typename Map::mapped_type>) {
        for (auto it = map.begin(); it != map.end(); ++it)
            qtUnshare(it.value());
    }
}

template <typename K, typename V> void qtUnshare(QHash<K, V>& hash) { qtUnshareMapped(hash); }
template <typename K, typename V> void qtUnshare(QMap<K, V>& map) { qtUnshareMapped(map); }

template <typename T> T qtUnsharedCopy(const T& value)
{
    T copy = value;
    qtUnshare(copy);
    return copy;
}
