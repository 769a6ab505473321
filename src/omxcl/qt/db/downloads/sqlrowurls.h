#pragma once

#include <QString>
#include <QStringView>
#include <QUrl>

class SqlSharedRowTexts;

// The rows' URLs. One of a server a recent row named is that row's URL with
// the rest of its text set: what follows "scheme://name/" is parsed alone,
// as the whole text's parse parses it, and the scheme and name parse no
// differently after the same text. The server's name is shared, not checked
// again.
class SqlRowUrls
{
public:
    // An empty text gives a URL with no data of its own, not an empty parsed one.
    QUrl fromText(const QString& text, SqlSharedRowTexts& texts);

private:
    // Where the '/' that ends "scheme://name" stands, for a lower-case
    // scheme and a plain name; -1 for any other text.
    static qsizetype plainServerEnd(QStringView text);

    struct Server
    {
        QString prefix; // "scheme://name"
        QUrl url;
    };
    static constexpr int s_serverCount = 8;
    Server m_servers[s_serverCount];
    int m_nextServer = 0;
};
