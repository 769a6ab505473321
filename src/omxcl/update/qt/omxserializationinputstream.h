#pragma once

#include <istream>
#include <memory>
#include <string>
#include <vector>

// The reading side of a record's serialization. The final flag of each
// operation has no effect in this program's streams.
class omxSerializationInputStream
{
public:
    using Ptr = std::shared_ptr<omxSerializationInputStream>;

    virtual ~omxSerializationInputStream() = default;

    virtual Ptr child(const std::string& name, bool flag = false) = 0;
    virtual std::vector<Ptr> children(const std::string& name, bool flag = false) = 0;
    virtual bool readText(const std::string& name, std::string& value, bool flag = false) = 0;
    virtual bool readNumber(const std::string& name, double& value, bool flag = false) = 0;
    virtual bool readBool(const std::string& name, bool& value, bool flag = false) = 0;
    // Kept for streams that need to know where a record ends; JSON does not.
    virtual void endOfRecord(bool flag = false) = 0;
};

// Where an input stream takes its bytes from.
class omxSerializationInputStreamBinding
{
public:
    virtual ~omxSerializationInputStreamBinding() = default;

    virtual bool bind(std::istream* stream)
    {
        m_stream = stream;
        return true;
    }

protected:
    std::istream* m_stream = nullptr;
};
