#pragma once

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <initializer_list>

// A fixed table of names to small ids, compared byte for byte; the first
// entry of a name wins.
class ErrorCodeNamesMap
{
public:
    struct Entry
    {
        int id;
        const char* name;
    };

    ErrorCodeNamesMap(std::initializer_list<Entry> entries);

    // 0 when the name is not in the table.
    int id(const QByteArray& name) const { return m_ids.value(name, 0); }
    // Empty when no entry has the id.
    QByteArray name(int id) const { return m_names.value(id); }
    qsizetype size() const { return m_ids.size(); }

    // Error categories, and the source files whose errors the statistics count.
    static const ErrorCodeNamesMap& categories();
    static const ErrorCodeNamesMap& sourceFiles();

private:
    QHash<QByteArray, int> m_ids;
    QMap<int, QByteArray> m_names;
};
