#pragma once

#include <QMetaType>
#include <QString>

// One exchange on the JSON channel between the main program and the browser
// host: the sender's id, the text, and whether it is a request or the answer
// that carries its request's id.
struct JsonRequest
{
    qint64 id = 0;
    QString json;
    bool isRequest = true;
};

Q_DECLARE_METATYPE(JsonRequest)
