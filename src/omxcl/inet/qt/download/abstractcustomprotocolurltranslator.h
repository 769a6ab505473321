#pragma once

#include <QUrl>

// Turns a URL of the program's own scheme into the URL to download; an
// invalid URL when it is not one of them.
class AbstractCustomProtocolUrlTranslator
{
public:
    virtual ~AbstractCustomProtocolUrlTranslator() = default;
    virtual QUrl translate(const QUrl& url) = 0;
};
