/*
 * Parses JSON text into a picojson tree and serves it through the serialization input stream
 * interface. bind() reads the whole stream and hands the text to parse(), which fills m_value
 * through a parse context that limits nesting. The read methods then look members up in that tree,
 * while child() and children() wrap copies of its parts in new streams that do not depend on the
 * parent.
 */
#include "omxjson2serializationinputstream.h"

#include <cmath>
#include <iterator>

namespace {

// picojson ignores what set_number answers: a number beyond a double's range
// can only end the parse by an exception, as picojson's own context does.
struct JsonNumberOutOfRange
{
};

// picojson's own context counts only arrays (and gives a level back at each
// closed object), so nested objects recurse without limit; this one counts
// both, and refuses a number that does not fit a double instead of throwing.
class BoundedJsonParseContext
{
public:
    // depthLeft is how many more array or object levels may open. With 1 left, [5] passes but
    // [[5]] fails, because the inner context starts with 0 and parse_array_start() refuses.
    BoundedJsonParseContext(picojson::value* out, std::size_t depthLeft) : m_out(out), m_depthLeft(depthLeft) {}
    BoundedJsonParseContext(const BoundedJsonParseContext&) = delete;
    BoundedJsonParseContext& operator=(const BoundedJsonParseContext&) = delete;

    bool set_null()
    {
        *m_out = picojson::value();
        return true;
    }
    bool set_bool(bool b)
    {
        *m_out = picojson::value(b);
        return true;
    }
    bool set_number(double f)
    {
        // Tested before the value is built because picojson's own constructor throws a different
        // exception for infinity. The text 1e999 converts to infinity and ends here.
        if (!std::isfinite(f))
            throw JsonNumberOutOfRange();
        *m_out = picojson::value(f);
        return true;
    }
    template <typename Iter>
    bool parse_string(picojson::input<Iter>& in)
    {
        *m_out = picojson::value(picojson::string_type, false);
        return picojson::_parse_string(m_out->get<std::string>(), in);
    }
    bool parse_array_start()
    {
        if (m_depthLeft == 0)
            return false;
        *m_out = picojson::value(picojson::array_type, false);
        return true;
    }
    template <typename Iter>
    bool parse_array_item(picojson::input<Iter>& in, std::size_t)
    {
        picojson::array& a = m_out->get<picojson::array>();
        a.push_back(picojson::value());
        // The subtraction cannot wrap, as parse_array_start() has already refused when no level
        // was left.
        BoundedJsonParseContext ctx(&a.back(), m_depthLeft - 1);
        return picojson::_parse(ctx, in);
    }
    bool parse_array_stop(std::size_t) { return true; }
    bool parse_object_start()
    {
        if (m_depthLeft == 0)
            return false;
        *m_out = picojson::value(picojson::object_type, false);
        return true;
    }
    template <typename Iter>
    bool parse_object_item(picojson::input<Iter>& in, const std::string& key)
    {
        picojson::object& o = m_out->get<picojson::object>();
        // A repeated key reuses the same slot, so {"a":1,"a":2} ends with 2.
        BoundedJsonParseContext ctx(&o[key], m_depthLeft - 1);
        return picojson::_parse(ctx, in);
    }
    bool parse_object_stop() { return true; }

private:
    picojson::value* m_out;
    std::size_t m_depthLeft;
};

bool isJsonWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

omxJson2SerializationInputStream::omxJson2SerializationInputStream(picojson::value value) : m_value(std::move(value))
{
}

// A null stream just clears the value and succeeds, whereas an empty stream fails, since empty
// text is not valid JSON. The text is read from the stream buffer to its end, past the first JSON
// value too.
bool omxJson2SerializationInputStream::bind(std::istream* stream)
{
    m_value = picojson::value();
    m_complete = false;
    m_stream = stream;
    if (!stream)
        return true;
    const std::string text{std::istreambuf_iterator<char>(stream->rdbuf()), std::istreambuf_iterator<char>()};
    return parse(text);
}

// The result tells whether a valid value was read, and m_complete whether nothing but white space
// followed it: {"a":1} x returns true with m_complete false. After a failure m_value may hold the
// part read so far; [1, 1e999] leaves 1 and a null.
bool omxJson2SerializationInputStream::parse(const std::string& text)
{
    m_value = picojson::value();
    BoundedJsonParseContext ctx(&m_value, maxDepth);
    std::string error;
    auto end = text.begin();
    try {
        end = picojson::_parse(ctx, text.begin(), text.end(), &error);
    } catch (const JsonNumberOutOfRange&) {
        m_complete = false;
        return false;
    }
    const bool valid = error.empty();
    m_complete = valid;
    for (; m_complete && end != text.end(); ++end)
        m_complete = isJsonWhiteSpace(*end);
    return valid;
}

// An empty name means the value itself, which is how a plain item from children() is read. The
// pointer leads into m_value and is valid until that changes.
const picojson::value* omxJson2SerializationInputStream::member(const std::string& name) const
{
    if (name.empty())
        return &m_value;
    if (!m_value.is<picojson::object>())
        return nullptr;
    const picojson::object& o = m_value.get<picojson::object>();
    const auto it = o.find(name);
    return it == o.end() ? nullptr : &it->second;
}

omxSerializationInputStream::Ptr omxJson2SerializationInputStream::child(const std::string& name, bool)
{
    // Needed before member(), which would answer an empty name even for a value that is not an
    // object.
    if (!m_value.is<picojson::object>())
        return nullptr;
    const picojson::value* v = member(name);
    return v ? std::make_shared<omxJson2SerializationInputStream>(*v) : nullptr;
}

// If this value is an array, its items are returned and the name is ignored. In an object, a
// member that is not an array counts as a list of one: {"a":5} gives one stream for a, {"a":[5,6]}
// two and {"a":[]} none.
std::vector<omxSerializationInputStream::Ptr> omxJson2SerializationInputStream::children(const std::string& name, bool)
{
    std::vector<Ptr> result;
    const picojson::value* list = nullptr;
    if (m_value.is<picojson::array>()) {
        list = &m_value;
    } else if (m_value.is<picojson::object>()) {
        const auto& o = m_value.get<picojson::object>();
        const auto it = o.find(name);
        if (it == o.end())
            return result;
        if (!it->second.is<picojson::array>()) {
            result.push_back(std::make_shared<omxJson2SerializationInputStream>(it->second));
            return result;
        }
        list = &it->second;
    } else {
        return result;
    }
    for (const auto& item : list->get<picojson::array>())
        result.push_back(std::make_shared<omxJson2SerializationInputStream>(item));
    return result;
}

// No type is converted, so a number is not readable as text. As in the other read methods, value
// is left untouched on false, and a default set by the caller survives.
bool omxJson2SerializationInputStream::readText(const std::string& name, std::string& value, bool)
{
    const picojson::value* v = member(name);
    if (!v || !v->is<std::string>())
        return false;
    value = v->get<std::string>();
    return true;
}

bool omxJson2SerializationInputStream::readNumber(const std::string& name, double& value, bool)
{
    const picojson::value* v = member(name);
    if (!v || !v->is<double>())
        return false;
    value = v->get<double>();
    return true;
}

bool omxJson2SerializationInputStream::readBool(const std::string& name, bool& value, bool)
{
    const picojson::value* v = member(name);
    if (!v || !v->is<bool>())
        return false;
    value = v->get<bool>();
    return true;
}
