#pragma once

#include <map>
#include <picojson.h>

#include "omxserializationoutputstream.h"

// Builds one JSON object and renders it once, compact, with the members of
// every object in byte order of their names. Several children of one name
// become an array; so does a lone child flagged as an array item when it is
// the stream's only content.
class omxJson2SerializationOutputStream : public omxSerializationOutputStream, public omxSerializationOutputStreamBinding
{
public:
    omxJson2SerializationOutputStream() = default;
    ~omxJson2SerializationOutputStream() override;

    bool bind(std::ostream* stream) override;
    bool flush() override;

    Ptr child(const std::string& name, bool asArrayItem = false) override;
    bool writeText(const std::string& name, const std::string& value, bool flag = false) override;
    bool writeNumber(const std::string& name, double value, bool flag = false) override;
    bool writeBool(const std::string& name, bool value, bool flag = false) override;
    void clear() override;

    picojson::value buildValue() const;

private:
    struct Child
    {
        std::shared_ptr<omxJson2SerializationOutputStream> stream;
        bool asArrayItem = false;
    };

    picojson::object m_root;
    // A multimap keeps the children of one name in the order they were made.
    std::multimap<std::string, Child> m_children;
};
