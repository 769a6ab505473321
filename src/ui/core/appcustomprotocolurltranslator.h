#pragma once

#include "inet/qt/download/abstractcustomprotocolurltranslator.h"

// Links of the program's own scheme "vlt": "vlt://url/<URL>" and
// "vlt://download?<JSON object with "url">" name the URL to download.
class AppCustomProtocolUrlTranslator : public AbstractCustomProtocolUrlTranslator
{
public:
    QUrl translate(const QUrl& url) override;
};
