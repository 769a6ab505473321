#pragma once

#include <QHash>
#include <QList>
#include <QtGlobal>
#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

// Values by id in two vectors kept in id order: about the value's own size per
// entry, where a hash of a hundred thousand large values spends a third more
// on its spans' spare slots. Ids are mostly dense and added in rising order, so
// a lookup first tries the slot the id would have with no gaps, and an
// addition mostly appends. Many additions at once are merged in one pass. One
// addition below the largest id waits in a small hash until that holds a
// quarter of the table, then all are merged at once: additions one at a time
// in any order cost a hash's insert each, and the merges add up to a few passes
// (100,000 in random order: about 80 ms against a hash's 25).
template <typename T>
class QtIdOrderedTable
{
public:
    qsizetype size() const { return qsizetype(m_ids.size()) + m_late.size(); }
    bool isEmpty() const { return m_ids.empty() && m_late.isEmpty(); }
    bool contains(qint64 id) const { return find(id) != nullptr; }

    const T* find(qint64 id) const
    {
        const qsizetype i = indexOf(id);
        if (i >= 0)
            return &m_values[size_t(i)];
        if (m_late.isEmpty())
            return nullptr;
        const auto late = m_late.constFind(id);
        return late == m_late.cend() ? nullptr : &late.value();
    }
    T* find(qint64 id) { return const_cast<T*>(std::as_const(*this).find(id)); }

    // The value of `id`, made with T() when missing; the flag says it was made.
    std::pair<T*, bool> findOrInsert(qint64 id)
    {
        if (T* found = find(id))
            return {found, false};
        if (m_ids.empty() || id > m_ids.back()) {
            growForOneMore();
            m_ids.push_back(id);
            return {&m_values.emplace_back(), true};
        }
        m_late.insert(id, T());
        if (m_late.size() > std::max<qsizetype>(64, qsizetype(m_ids.size()) / 4))
            mergeLate();
        return {find(id), true};
    }

    T& insert(qint64 id, const T& value)
    {
        T* slot = findOrInsert(id).first;
        *slot = value;
        return *slot;
    }

    // Adds T() for each of `ids` (sorted, unique, none present) in one merge.
    void insertMissing(const std::vector<qint64>& ids)
    {
        if (ids.empty())
            return;
        mergeLate();
        if (m_ids.empty() || ids.front() > m_ids.back()) {
            reserveExactly(m_ids.size() + ids.size());
            m_ids.insert(m_ids.end(), ids.begin(), ids.end());
            m_values.resize(m_ids.size());
            return;
        }
        mergeIn(ids, [](qint64) { return T(); });
    }

    void removeMany(const QList<qint64>& ids)
    {
        for (qint64 id : ids)
            m_late.remove(id);
        if (ids.isEmpty() || m_ids.empty())
            return;
        std::vector<qint64> gone(ids.cbegin(), ids.cend());
        std::sort(gone.begin(), gone.end());
        size_t kept = 0;
        for (size_t i = 0; i < m_ids.size(); ++i) {
            if (std::binary_search(gone.cbegin(), gone.cend(), m_ids[i]))
                continue;
            if (kept != i) {
                m_ids[kept] = m_ids[i];
                m_values[kept] = std::move(m_values[i]);
            }
            ++kept;
        }
        m_ids.resize(kept);
        m_values.erase(m_values.begin() + qsizetype(kept), m_values.end());
    }

    // From id and value pairs in any order; of equal ids the last counts.
    template <typename Pairs>
    void assign(const Pairs& pairs)
    {
        // Mostly read from another table in its order: nothing to sort.
        if (isRising(pairs)) {
            m_ids.clear();
            m_values.clear();
            reserveExactly(size_t(pairs.size()));
            for (const auto& [id, value] : pairs) {
                m_ids.push_back(id);
                m_values.push_back(value);
            }
            m_late.clear();
            return;
        }
        std::vector<std::pair<qint64, qsizetype>> order;
        order.reserve(size_t(pairs.size()));
        for (qsizetype i = 0; i < pairs.size(); ++i)
            order.emplace_back(pairs[i].first, i);
        std::stable_sort(order.begin(), order.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<qint64> ids;
        std::vector<T> values;
        ids.reserve(order.size());
        values.reserve(order.size());
        for (size_t i = 0; i < order.size(); ++i) {
            if (i + 1 < order.size() && order[i + 1].first == order[i].first)
                continue;
            ids.push_back(order[i].first);
            values.push_back(pairs[order[i].second].second);
        }
        m_ids = std::move(ids);
        m_values = std::move(values);
        m_late.clear();
    }

    QList<qint64> ids() const
    {
        QList<qint64> all;
        all.reserve(size());
        forEach([&all](qint64 id, const T&) { all.append(id); });
        return all;
    }

    // The ordered part first, then the additions waiting to be merged.
    template <typename Visit>
    void forEach(Visit visit) const
    {
        for (size_t i = 0; i < m_ids.size(); ++i)
            visit(m_ids[i], m_values[i]);
        for (auto it = m_late.cbegin(); it != m_late.cend(); ++it)
            visit(it.key(), it.value());
    }

private:
    template <typename Pairs>
    static bool isRising(const Pairs& pairs)
    {
        for (qsizetype i = 1; i < pairs.size(); ++i) {
            if (pairs[i - 1].first >= pairs[i].first)
                return false;
        }
        return true;
    }

    qsizetype indexOf(qint64 id) const
    {
        if (m_ids.empty() || id < m_ids.front() || id > m_ids.back())
            return -1;
        const quint64 guess = quint64(id - m_ids.front());
        if (guess < m_ids.size() && m_ids[size_t(guess)] == id)
            return qsizetype(guess);
        const auto at = std::lower_bound(m_ids.cbegin(), m_ids.cend(), id);
        return at != m_ids.cend() && *at == id ? qsizetype(at - m_ids.cbegin()) : -1;
    }

    void mergeLate()
    {
        if (m_late.isEmpty())
            return;
        std::vector<qint64> late(m_late.keyBegin(), m_late.keyEnd());
        std::sort(late.begin(), late.end());
        mergeIn(late, [this](qint64 id) { return std::move(m_late[id]); });
        m_late.clear();
    }

    // Merges `ids` (sorted, unique, none in the ordered part) into it, each
    // with the value `take` gives for it.
    template <typename Take>
    void mergeIn(const std::vector<qint64>& ids, Take take)
    {
        std::vector<qint64> mergedIds;
        std::vector<T> mergedValues;
        mergedIds.reserve(m_ids.size() + ids.size());
        mergedValues.reserve(m_ids.size() + ids.size());
        size_t old = 0;
        for (qint64 id : ids) {
            for (; old < m_ids.size() && m_ids[old] < id; ++old) {
                mergedIds.push_back(m_ids[old]);
                mergedValues.push_back(std::move(m_values[old]));
            }
            mergedIds.push_back(id);
            mergedValues.push_back(take(id));
        }
        for (; old < m_ids.size(); ++old) {
            mergedIds.push_back(m_ids[old]);
            mergedValues.push_back(std::move(m_values[old]));
        }
        m_ids = std::move(mergedIds);
        m_values = std::move(mergedValues);
    }

    // An eighth more at a time: doubling a table of this size would leave
    // most of a record per entry unused.
    void growForOneMore()
    {
        if (m_ids.size() < m_ids.capacity() && m_values.size() < m_values.capacity())
            return;
        reserveExactly(m_ids.size() + std::max<size_t>(16, m_ids.size() / 8));
    }

    void reserveExactly(size_t count)
    {
        m_ids.reserve(count);
        m_values.reserve(count);
    }

    std::vector<qint64> m_ids;
    std::vector<T> m_values;
    QHash<qint64, T> m_late;
};
