/*
 * Gathers a record's members in memory and renders them as JSON text in a single write. Plain
 * values go into m_root and nested streams into m_children; buildValue() joins the two, calling
 * itself on each child. Only a bound stream writes text, and children are made unbound, so their
 * part reaches the output through the parent's value.
 */
#include "omxjson2serializationoutputstream.h"

#include <cmath>
#include <vector>

// The bound std::ostream must outlive this object, because a stream not yet flushed writes its
// text here.
omxJson2SerializationOutputStream::~omxJson2SerializationOutputStream()
{
    flush();
}

bool omxJson2SerializationOutputStream::bind(std::ostream* stream)
{
    return omxSerializationOutputStreamBinding::bind(stream);
}

bool omxJson2SerializationOutputStream::flush()
{
    // The flag keeps the destructor from writing a second time after an explicit flush; bind()
    // resets it.
    if (!m_stream || m_flushed)
        return false;
    const std::string text = buildValue().serialize(false);
    m_stream->write(text.data(), std::streamsize(text.size()));
    m_flushed = true;
    return true;
}

omxSerializationOutputStream::Ptr omxJson2SerializationOutputStream::child(const std::string& name, bool asArrayItem)
{
    // A name that already holds a plain value gets no child, as buildValue() would overwrite that
    // value with the child's.
    if (m_root.count(name))
        return nullptr;
    auto c = std::make_shared<omxJson2SerializationOutputStream>();
    m_children.emplace(name, Child{c, asArrayItem});
    return c;
}

bool omxJson2SerializationOutputStream::writeText(const std::string& name, const std::string& value, bool)
{
    m_root[name] = picojson::value(value);
    return true;
}

bool omxJson2SerializationOutputStream::writeNumber(const std::string& name, double value, bool)
{
    // JSON has no form for NaN or infinity, and picojson throws when given one.
    if (!std::isfinite(value))
        return false;
    m_root[name] = picojson::value(value);
    return true;
}

bool omxJson2SerializationOutputStream::writeBool(const std::string& name, bool value, bool)
{
    m_root[name] = picojson::value(value);
    return true;
}

void omxJson2SerializationOutputStream::clear()
{
    m_root.clear();
    m_children.clear();
}

picojson::value omxJson2SerializationOutputStream::buildValue() const
{
    picojson::object result = m_root;
    std::size_t groups = 0;
    // upper_bound() jumps to the next distinct name, so children a, a, b count as two groups.
    for (auto it = m_children.begin(); it != m_children.end(); it = m_children.upper_bound(it->first))
        ++groups;
    const bool onlyContent = groups == 1 && m_root.empty();

    for (auto it = m_children.begin(); it != m_children.end();) {
        const auto range = m_children.equal_range(it->first);
        std::vector<const Child*> group;
        for (auto c = range.first; c != range.second; ++c)
            group.push_back(&c->second);
        const std::string& name = it->first;
        // A lone flagged "item" becomes [{...}] when nothing else was written, but "item":{...}
        // beside other members.
        if (group.size() >= 2 || (group.front()->asArrayItem && onlyContent)) {
            picojson::array items;
            for (const Child* c : group)
                items.push_back(c->stream->buildValue());
            // The array replaces the whole object here and the name is dropped: two "item"
            // children alone give [{...},{...}].
            if (onlyContent)
                return picojson::value(items);
            result[name] = picojson::value(items);
        } else {
            result[name] = group.front()->stream->buildValue();
        }
        it = range.second;
    }
    return picojson::value(result);
}
