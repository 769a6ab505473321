#pragma once

#include "app/qt/abstracterror.h"
#include "format2_records.h"

#include <QString>
#include <functional>
#include <string>

// Reads a script's answer as both page parsers do: the current form into
// result, else the earlier form through readLegacy (given the UTF-8 text).
// A failed current-form read leaves result empty. Answers the current-form
// reader's error when neither form reads.
AbstractError msReadParserAnswer(const QString& json, MsFormat2::ParseResult& result,
                                 const std::function<bool(const std::string&)>& readLegacy, bool& isLegacy);

class omxSerializable;
bool msReadWholeLegacyRecord(omxSerializable& record, const std::string& text);

// The earlier record is replaced only by a whole, successful read of a whole text.
template <typename Record>
std::function<bool(const std::string&)> msLegacyReader(Record& target)
{
    return [&target](const std::string& text) {
        Record fresh;
        if (!msReadWholeLegacyRecord(fresh, text))
            return false;
        target = std::move(fresh);
        return true;
    };
}

