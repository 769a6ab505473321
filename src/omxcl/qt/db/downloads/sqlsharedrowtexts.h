#pragma once

#include <QSet>
#include <QString>

// Texts that many rows repeat (module uids, folders, user agents) are kept
// once and shared by every record that holds them; a bounded pool, so a table
// of distinct values costs no more than it did.
class SqlSharedRowTexts
{
public:
    QString shared(const QString& text);

private:
    static constexpr qsizetype s_maxPooled = 4096;
    static constexpr int s_recentCount = 8;
    QSet<QString> m_pool;
    QString m_recent[s_recentCount];
    int m_nextRecent = 0;
};
