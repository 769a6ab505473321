#pragma once

class omxSerializationIoStream;

// A record that reads its members from, or writes them to, the io stream it
// is handed: reading when the stream holds an input side, else writing.
class omxSerializable
{
public:
    virtual ~omxSerializable() = default;

    virtual bool serialize(omxSerializationIoStream& io, unsigned flags);
    virtual int modified() const { return m_modified; }
    virtual void setModified(int modified) { m_modified = modified; }

private:
    int m_modified = 0;
};
