// Log lines carry what servers and users send (URLs, headers): the redaction
// step must end on any of them and leave no URL password or header value behind.
#include <QRegularExpression>

#include "fuzzsupport.h"
#include "qtapplogredactor.h"

VLT_FUZZ_INITIALIZE_WITH_APP()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString line = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString out = QtAppLogRedactor::redacted(line);
    static const QRegularExpression password(QStringLiteral("[A-Za-z][A-Za-z0-9+.-]*://([^/?#\\s@:]+:[^/?#\\s@]+)@"));
    for (auto it = password.globalMatch(out); it.hasNext();) {
        if (!it.next().captured(1).contains(QLatin1String(QtAppLogRedactor::Mask)))
            __builtin_trap();
    }
    static const QRegularExpression header(
        QStringLiteral("\\b(?:authorization|cookie)[\"']?\\s*[:=]\\s*(?!\\*\\*\\*)[^\\s\\r\\n]"),
        QRegularExpression::CaseInsensitiveOption);
    if (header.match(out).hasMatch())
        __builtin_trap();
    return 0;
}
