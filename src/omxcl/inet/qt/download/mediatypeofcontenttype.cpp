#include "inet/qt/download/mediatypeofcontenttype.h"

#include <QRegularExpression>

QString mediaTypeOfContentType(const QString& contentType)
{
    if (contentType.isEmpty())
        return QString();
    static const QString patternText = QStringLiteral("\\s*([^;\\s]*)");
    // Built per call: the text is shared, the compiled form is not.
    const QRegularExpression pattern(patternText, QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(contentType);
    const QString type = match.hasMatch() ? match.captured(1) : QString();
    return type.trimmed();
}
