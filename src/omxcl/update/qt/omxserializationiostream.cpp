/*
 * Lets one serialize() serve both directions by passing each member to whichever side is set,
 * input or output. Integers and flags travel as text through the helpers below, while native
 * booleans and numbers go straight to the stream. Streams given as raw pointers are borrowed and
 * must outlive this object; child streams are held by shared pointer. A read that fails returns
 * false, and for integers and flags leaves the caller's value as it was.
 */
#include "omxserializationiostream.h"

#include <sstream>

#include "omxserializable.h"

namespace {

// Standard stream extraction of the whole value type from a text; the
// target stays unchanged when it fails.
template <typename T>
bool extractFromText(const std::string& text, T& value)
{
    std::istringstream in(text);
    // The classic locale keeps the format the same whatever global locale the program has set.
    in.imbue(std::locale::classic());
    // Extraction stores zero or a limit in its target when it fails, so it works on a local first.
    T read {};
    in >> read;
    // Empty text and values out of range fail here. Text after the value is not examined, which
    // lets readWord() take just the first word.
    if (in.fail())
        return false;
    value = read;
    return true;
}

// Stream extraction wraps "-1" around to the largest value; a sign is no
// part of an unsigned number here.
template <typename T>
bool extractUnsignedFromText(const std::string& text, T& value)
{
    // These are the characters extraction itself skips, so the sign in " -1" is found too. Blank
    // text passes this test and then fails in extractFromText().
    const auto first = text.find_first_not_of(" \t\n\v\f\r");
    if (first != std::string::npos && (text[first] == '-' || text[first] == '+'))
        return false;
    return extractFromText(text, value);
}

template <typename T>
std::string insertToText(const T& value)
{
    std::ostringstream out;
    // A global locale with digit grouping could otherwise turn 1234567 into "1,234,567".
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

} // namespace

omxSerializationIoStream::omxSerializationIoStream(omxSerializationInputStream* input) : m_input(input)
{
}

omxSerializationIoStream::omxSerializationIoStream(omxSerializationOutputStream* output) : m_output(output)
{
}

// Members are initialized in the order of their declaration: m_input is declared before
// m_ownedInput, so get() runs before the pointer is moved away. Swapping the declarations would
// leave m_input null. The output constructor depends on the same order.
omxSerializationIoStream::omxSerializationIoStream(std::shared_ptr<omxSerializationInputStream> input)
    : m_input(input.get()), m_ownedInput(std::move(input))
{
}

omxSerializationIoStream::omxSerializationIoStream(std::shared_ptr<omxSerializationOutputStream> output)
    : m_output(output.get()), m_ownedOutput(std::move(output))
{
}

omxSerializationIoStream::Ptr omxSerializationIoStream::child(const std::string& name, bool asArrayItem)
{
    if (m_input) {
        auto c = m_input->child(name, asArrayItem);
        // A missing child is passed on as null, not as a wrapper, so callers need to test only the
        // pointer.
        return c ? std::make_shared<omxSerializationIoStream>(std::move(c)) : nullptr;
    }
    if (m_output) {
        auto c = m_output->child(name, asArrayItem);
        return c ? std::make_shared<omxSerializationIoStream>(std::move(c)) : nullptr;
    }
    return nullptr;
}

std::vector<omxSerializationIoStream::Ptr> omxSerializationIoStream::children(const std::string& name)
{
    std::vector<Ptr> result;
    // A writing stream has no items to list and yields an empty vector.
    if (!m_input)
        return result;
    for (auto& c : m_input->children(name))
        result.push_back(std::make_shared<omxSerializationIoStream>(std::move(c)));
    return result;
}

bool omxSerializationIoStream::serializeValue(const std::string& name, std::string& value, bool flag)
{
    if (m_output)
        return m_output->writeText(name, value, flag);
    return m_input && m_input->readText(name, value, flag);
}

bool omxSerializationIoStream::serializeValue(const std::string& name, bool& value, bool flag)
{
    if (m_output)
        return m_output->writeText(name, value ? "1" : "0", flag);
    std::string text;
    // Without boolalpha, extraction accepts only 0 and 1 for a bool: "true" and "2" both fail.
    return m_input && m_input->readText(name, text, flag) && extractFromText(text, value);
}

bool omxSerializationIoStream::serializeValue(const std::string& name, uint32_t& value, bool flag)
{
    if (m_output)
        return m_output->writeText(name, insertToText(value), flag);
    std::string text;
    // Text above the type's range fails instead of wrapping: "4294967296" is one too large for 32
    // bits.
    return m_input && m_input->readText(name, text, flag) && extractUnsignedFromText(text, value);
}

bool omxSerializationIoStream::serializeValue(const std::string& name, uint64_t& value, bool flag)
{
    if (m_output)
        return m_output->writeText(name, insertToText(value), flag);
    std::string text;
    return m_input && m_input->readText(name, text, flag) && extractUnsignedFromText(text, value);
}

bool omxSerializationIoStream::serializeValue(const std::string& name, int32_t& value, bool flag)
{
    if (m_output)
        return m_output->writeText(name, insertToText(value), flag);
    std::string text;
    // A minus sign is valid here: "-5" reads as -5, while "2147483648" exceeds the range and
    // fails.
    return m_input && m_input->readText(name, text, flag) && extractFromText(text, value);
}

bool omxSerializationIoStream::serializeValue(const std::string& name, int64_t& value, bool flag)
{
    if (m_output)
        return m_output->writeText(name, insertToText(value), flag);
    std::string text;
    return m_input && m_input->readText(name, text, flag) && extractFromText(text, value);
}

bool omxSerializationIoStream::serializeNativeBool(const std::string& name, bool& value, bool flag)
{
    if (m_output)
        return m_output->writeBool(name, value, flag);
    return m_input && m_input->readBool(name, value, flag);
}

bool omxSerializationIoStream::serializeNativeNumber(const std::string& name, double& value, bool flag)
{
    // Unlike the text forms, this can fail on the value itself, as the JSON output refuses NaN and
    // infinity.
    if (m_output)
        return m_output->writeNumber(name, value, flag);
    return m_input && m_input->readNumber(name, value, flag);
}

bool omxSerializationIoStream::serializeObject(const std::string& name, omxSerializable& record, unsigned flags)
{
    const Ptr c = child(name);
    return c && record.serialize(*c, flags);
}

bool omxSerializationIoStream::serializeOptionalObject(const std::string& name, omxSerializable& record,
                                                       unsigned flags)
{
    const Ptr c = child(name);
    // A null child means an absent member when reading, which is fine, but when writing it means
    // that no child could be made, which is a failure.
    if (!c)
        return m_input != nullptr;
    return record.serialize(*c, flags);
}

bool omxSerializationIoStream::readWord(const std::string& name, std::string& word, bool flag)
{
    std::string text;
    // Leading white space is skipped and the word ends at the next: " one two" gives "one". Blank
    // text fails.
    return m_input && m_input->readText(name, text, flag) && extractFromText(text, word);
}
