#pragma once

#include <memory>
#include <ostream>
#include <string>

// The writing side of a record's serialization. The final flag of each
// write has no effect in this program's streams.
class omxSerializationOutputStream
{
public:
    using Ptr = std::shared_ptr<omxSerializationOutputStream>;

    virtual ~omxSerializationOutputStream() = default;

    virtual Ptr child(const std::string& name, bool asArrayItem = false) = 0;
    virtual bool writeText(const std::string& name, const std::string& value, bool flag = false) = 0;
    virtual bool writeNumber(const std::string& name, double value, bool flag = false) = 0;
    virtual bool writeBool(const std::string& name, bool value, bool flag = false) = 0;
    virtual void clear() = 0;
};

// Where an output stream puts its bytes.
class omxSerializationOutputStreamBinding
{
public:
    virtual ~omxSerializationOutputStreamBinding() = default;

    virtual bool bind(std::ostream* stream)
    {
        m_stream = stream;
        m_flushed = false;
        return true;
    }
    virtual bool flush()
    {
        m_flushed = true;
        return true;
    }

protected:
    std::ostream* m_stream = nullptr;
    bool m_flushed = false;
};
