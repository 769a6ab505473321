#include "qt/db/downloads/sqlsharedrowtexts.h"

QString SqlSharedRowTexts::shared(const QString& text)
{
    if (text.isEmpty())
        return QString();
    // Rows repeat a few values most of all: those are found without hashing.
    for (const QString& recent : m_recent) {
        if (recent.size() == text.size() && QStringView(recent) == QStringView(text))
            return recent;
    }
    const auto it = m_pool.constFind(text);
    const QString pooled = it != m_pool.cend() ? *it : text;
    if (it == m_pool.cend() && m_pool.size() < s_maxPooled)
        m_pool.insert(text);
    m_recent[m_nextRecent] = pooled;
    m_nextRecent = (m_nextRecent + 1) % s_recentCount;
    return pooled;
}
