#pragma once

#include <picojson.h>

#include "omxserializationinputstream.h"

// Reads records from one parsed JSON value. A text that breaks off, nests
// deeper than maxDepth or holds a number beyond a double's range parses as
// far as it was valid, and the value holds what was built until then.
class omxJson2SerializationInputStream : public omxSerializationInputStream, public omxSerializationInputStreamBinding
{
public:
    // Nesting beyond this many arrays and objects ends the parse as a syntax
    // error does, so that no text can exhaust the stack.
    static constexpr std::size_t maxDepth = 100;

    omxJson2SerializationInputStream() = default;
    explicit omxJson2SerializationInputStream(picojson::value value);

    // Parses the stream's bytes; true when they held valid JSON.
    bool bind(std::istream* stream) override;
    bool parse(const std::string& text);
    // The last parse met no syntax error and nothing but white space after the value.
    bool isCompleteJson() const { return m_complete; }
    const picojson::value& value() const { return m_value; }

    Ptr child(const std::string& name, bool flag = false) override;
    std::vector<Ptr> children(const std::string& name, bool flag = false) override;
    bool readText(const std::string& name, std::string& value, bool flag = false) override;
    bool readNumber(const std::string& name, double& value, bool flag = false) override;
    bool readBool(const std::string& name, bool& value, bool flag = false) override;
    void endOfRecord(bool) override {}

private:
    const picojson::value* member(const std::string& name) const;

    picojson::value m_value;
    bool m_complete = false;
};
