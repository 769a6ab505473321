/*
 * Turns a script's JSON answer into a parse result, trying the current format first and the
 * earlier one after it.
 */
#include "qtmsparserreadanswer.h"

#include "format2_tools.h"
#include "update/qt/omxjsonserializeobject.h"

#include <QJsonDocument>
#include <QJsonObject>

bool msReadWholeLegacyRecord(omxSerializable& record, const std::string& text)
{
    // A cut answer would otherwise read "as far as parsed".
    return omxJsonReadWholeObject(record, text, 0);
}

AbstractError msReadParserAnswer(const QString& json, MsFormat2::ParseResult& result,
                                 const std::function<bool(const std::string&)>& readLegacy, bool& isLegacy)
{
    isLegacy = false;
    const QByteArray text = json.toUtf8();
    AbstractError error;
    result = MsFormat2::parseResultFromJson(QJsonDocument::fromJson(text).object(), error, true);
    if (!error.isError())
        return {};
    // A failed read can leave fields set, such as the type Playlist when an entry is bad, so the
    // result is cleared before the earlier form is tried.
    result = {};
    if (readLegacy(text.toStdString())) {
        isLegacy = true;
        return {};
    }
    return error;
}
