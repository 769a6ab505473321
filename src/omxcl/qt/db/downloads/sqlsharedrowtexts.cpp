#include "qt/db/downloads/sqlsharedrowtexts.h"

#include <QUrl>
#include <algorithm>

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

void SqlSharedRowTexts::shareUrlParts(QUrl& url)
{
    const QString scheme = url.scheme();
    if (!scheme.isEmpty()) {
        const QString pooled = shared(scheme);
        if (pooled.constData() != scheme.constData())
            url.setScheme(pooled);
    }
    // Only a plain name is set back: any other form could be read anew
    // differently. It holds no '%', so the decoded form's pass that
    // escapes them is left out: the same name, set for less.
    const QString host = url.host();
    if (isPlainHostName(host)) {
        const QString pooled = shared(host);
        if (pooled.constData() != host.constData())
            url.setHost(pooled, QUrl::TolerantMode);
    }
}

bool SqlSharedRowTexts::isPlainHostName(const QString& host)
{
    return !host.isEmpty() && std::all_of(host.cbegin(), host.cend(), [](QChar c) {
               const char16_t u = c.unicode();
               return (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'-' || u == u'.';
           });
}
