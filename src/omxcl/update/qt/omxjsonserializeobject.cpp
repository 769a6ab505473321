/*
 * Joins a record's serialize() to the JSON streams: text is parsed into an input stream, or an
 * output stream collects the members, and an omxSerializationIoStream around it tells the record
 * which way to go. The io stream only borrows the JSON stream, so it is declared after it and
 * destroyed first.
 */
#include "omxjsonserializeobject.h"

#include <sstream>

#include "omxjson2serializationinputstream.h"
#include "omxjson2serializationoutputstream.h"
#include "omxserializable.h"
#include "omxserializationiostream.h"

bool omxJsonSerializeObject(omxSerializable& record, std::istream& in, unsigned flags, bool* completeJson)
{
    omxJson2SerializationInputStream input;
    input.bind(&in);
    // Set before the record reads, so the caller gets the answer even when serialize() fails.
    if (completeJson)
        *completeJson = input.isCompleteJson();
    omxSerializationIoStream io(&input);
    return record.serialize(io, flags);
}

bool omxJsonSerializeObject(omxSerializable& record, const std::string& text, bool* completeJson)
{
    omxJson2SerializationInputStream input;
    input.parse(text);
    if (completeJson)
        *completeJson = input.isCompleteJson();
    omxSerializationIoStream io(&input);
    return record.serialize(io, 0);
}

bool omxJsonReadWholeObject(omxSerializable& record, const std::string& text, unsigned flags)
{
    omxJson2SerializationInputStream input;
    input.parse(text);
    if (!input.isCompleteJson())
        return false;
    omxSerializationIoStream io(&input);
    return record.serialize(io, flags);
}

bool omxJsonSerializeObject(const omxSerializable& record, std::ostream& out, unsigned flags)
{
    omxJson2SerializationOutputStream output;
    output.bind(&out);
    omxSerializationIoStream io(&output);
    // Writing leaves the record as it is; serialize() is one operation for both directions.
    if (!const_cast<omxSerializable&>(record).serialize(io, flags))
        return false;
    // Flushed here rather than by the destructor, which would write only after out.fail() had been
    // asked.
    output.flush();
    return !out.fail();
}
