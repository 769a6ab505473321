#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "omxserializationinputstream.h"
#include "omxserializationoutputstream.h"

class omxSerializable;

// What a record's serialize() gets: exactly one of an input side (the record
// reads) and an output side (it writes). Typed members follow one mapping:
// texts as JSON strings; flags and numbers as JSON strings of their stream
// text ("1"/"0" for a flag; a sign fails an unsigned member); enumerations by
// the first word of their text; native booleans and numbers as JSON booleans
// and numbers.
class omxSerializationIoStream
{
public:
    using Ptr = std::shared_ptr<omxSerializationIoStream>;

    explicit omxSerializationIoStream(omxSerializationInputStream* input);
    explicit omxSerializationIoStream(omxSerializationOutputStream* output);
    explicit omxSerializationIoStream(std::shared_ptr<omxSerializationInputStream> input);
    explicit omxSerializationIoStream(std::shared_ptr<omxSerializationOutputStream> output);

    bool isReading() const { return m_input != nullptr; }
    omxSerializationInputStream* input() const { return m_input; }
    omxSerializationOutputStream* output() const { return m_output; }

    // Reading: the named member's value; writing: a new child object. Null
    // when there is none.
    Ptr child(const std::string& name, bool asArrayItem = false);
    // Reading only: the items of a list member.
    std::vector<Ptr> children(const std::string& name);

    bool serializeValue(const std::string& name, std::string& value, bool flag = false);
    bool serializeValue(const std::string& name, bool& value, bool flag = false);
    bool serializeValue(const std::string& name, uint32_t& value, bool flag = false);
    bool serializeValue(const std::string& name, uint64_t& value, bool flag = false);
    bool serializeValue(const std::string& name, int32_t& value, bool flag = false);
    bool serializeValue(const std::string& name, int64_t& value, bool flag = false);
    template <typename E, std::size_t N>
    bool serializeValue(const std::string& name, E& value, const std::pair<E, const char*> (&names)[N],
                        bool flag = false);
    bool serializeNativeBool(const std::string& name, bool& value, bool flag = false);
    bool serializeNativeNumber(const std::string& name, double& value, bool flag = false);
    // A nested record under the name; fails when the member is absent or no
    // child can be made.
    bool serializeObject(const std::string& name, omxSerializable& record, unsigned flags);
    // The same, but an absent member leaves the record as it is and reads;
    // one that is present must read.
    bool serializeOptionalObject(const std::string& name, omxSerializable& record, unsigned flags);

private:
    bool readWord(const std::string& name, std::string& word, bool flag);

    omxSerializationInputStream* m_input = nullptr;
    omxSerializationOutputStream* m_output = nullptr;
    std::shared_ptr<omxSerializationInputStream> m_ownedInput;
    std::shared_ptr<omxSerializationOutputStream> m_ownedOutput;
};

template <typename E, std::size_t N>
bool omxSerializationIoStream::serializeValue(const std::string& name, E& value,
                                              const std::pair<E, const char*> (&names)[N], bool flag)
{
    if (m_output) {
        for (const auto& entry : names) {
            if (entry.first == value)
                return m_output->writeText(name, entry.second, flag);
        }
        return false;
    }
    std::string word;
    if (!readWord(name, word, flag))
        return false;
    for (const auto& entry : names) {
        if (word == entry.second) {
            value = entry.first;
            return true;
        }
    }
    return false;
}
