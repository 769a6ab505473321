#pragma once

#include <QSet>
#include <QString>

class QUrl;

// Texts that many rows repeat (module uids, folders, user agents) are kept
// once and shared by every record that holds them; a bounded pool, so a table
// of distinct values costs no more than it did.
class SqlSharedRowTexts
{
public:
    QString shared(const QString& text);

    // A parsed URL's scheme and server name become the texts earlier URLs of
    // the same server hold; the URL stays equal to the one parsed.
    void shareUrlParts(QUrl& url);

private:
    static bool isPlainHostName(const QString& host);

    static constexpr qsizetype s_maxPooled = 4096;
    static constexpr int s_recentCount = 8;
    QSet<QString> m_pool;
    QString m_recent[s_recentCount];
    int m_nextRecent = 0;
};
