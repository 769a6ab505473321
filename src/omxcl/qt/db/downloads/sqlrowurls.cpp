#include "qt/db/downloads/sqlrowurls.h"

#include "qt/db/downloads/sqlsharedrowtexts.h"

qsizetype SqlRowUrls::plainServerEnd(QStringView text)
{
    const auto isLower = [](char16_t c) { return c >= u'a' && c <= u'z'; };
    const auto isDigit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    qsizetype i = 0;
    if (text.isEmpty() || !isLower(text[0].unicode()))
        return -1;
    while (i < text.size()
           && (isLower(text[i].unicode()) || isDigit(text[i].unicode()) || text[i] == u'+' || text[i] == u'-'
               || text[i] == u'.'))
        ++i;
    if (!text.mid(i).startsWith(u"://"))
        return -1;
    const qsizetype name = i + 3;
    qsizetype j = name;
    while (j < text.size()
           && (isLower(text[j].unicode()) || isDigit(text[j].unicode()) || text[j] == u'-' || text[j] == u'.'))
        ++j;
    return j > name && j < text.size() && text[j] == u'/' ? j : -1;
}

QUrl SqlRowUrls::fromText(const QString& text, SqlSharedRowTexts& texts)
{
    if (text.isEmpty())
        return QUrl();
    const qsizetype end = plainServerEnd(text);
    const QStringView prefix = QStringView(text).left(end);
    for (const Server& server : m_servers) {
        if (end < 0 || server.prefix.size() != end || QStringView(server.prefix) != prefix)
            continue;
        // Split as the parse splits: the first '#', and the first '?' before it.
        const QStringView rest = QStringView(text).mid(end);
        const qsizetype hash = rest.indexOf(u'#');
        const qsizetype question = rest.left(hash < 0 ? rest.size() : hash).indexOf(u'?');
        // For "/p?a#b" the hash is 4 and the question 2, so the path is "/p", the query "a" and
        // the fragment "b".
        const qsizetype pathEnd = question >= 0 ? question : hash >= 0 ? hash : rest.size();
        QUrl url = server.url;
        url.setPath(rest.left(pathEnd).toString(), QUrl::TolerantMode);
        // A null text leaves the part out, an empty one keeps it present.
        url.setQuery(question >= 0 ? rest.mid(question + 1, (hash >= 0 ? hash : rest.size()) - question - 1).toString()
                                   : QString(),
                     QUrl::TolerantMode);
        url.setFragment(hash >= 0 ? rest.mid(hash + 1).toString() : QString(), QUrl::TolerantMode);
        return url;
    }
    QUrl url(text, QUrl::TolerantMode);
    if (url.isValid()) {
        texts.shareUrlParts(url);
        if (end >= 0) {
            // The kept URL still carries this row's path, query and fragment; a reuse must set all
            // three or they would show up in another row.
            m_servers[m_nextServer] = {prefix.toString(), url};
            m_nextServer = (m_nextServer + 1) % s_serverCount;
        }
    }
    return url;
}
