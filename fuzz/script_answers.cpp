// What site-parser scripts hand back: serialized error texts and cookie text.
// A read error survives a write and a second read unchanged; cookie text
// read, written and read again gives the same cookies.
#include "app/qt/abstracterrorserializedtext.h"
#include "fuzzsupport.h"
#include "qt/network/cookiesfromtext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QString text = QString::fromLatin1(bytes);
    if (!isSerializedErrorText(text))
        text = QStringLiteral("AbstractError:base64:") + text;
    AbstractError error;
    if (errorFromSerializedText(text, &error) && error.isError()) {
        AbstractError again;
        if (!errorFromSerializedText(serializedErrorText(error), &again) || again.code != error.code ||
            again.category != error.category || again.source != error.source ||
            again.description != error.description)
            __builtin_trap();
    }

    const QString cookieText = QString::fromUtf8(bytes);
    const QList<QNetworkCookie> cookies = cookiesFromText(cookieText, QLatin1Char('\n'));
    const QList<QNetworkCookie> reread = cookiesFromText(cookiesToText(cookies, QLatin1Char('\n')), QLatin1Char('\n'));
    if (reread.size() != cookies.size())
        __builtin_trap();
    for (qsizetype i = 0; i < cookies.size(); ++i) {
        if (reread.at(i).name() != cookies.at(i).name() || reread.at(i).value() != cookies.at(i).value())
            __builtin_trap();
    }
    return 0;
}
