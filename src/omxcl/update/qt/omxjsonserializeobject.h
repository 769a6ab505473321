#pragma once

#include <istream>
#include <ostream>
#include <string>

class omxSerializable;

// Reads the record from JSON text. A text that is not JSON or breaks off
// reads as far as it was parsed; completeJson, when given, tells whether the
// text was one whole JSON value.
bool omxJsonSerializeObject(omxSerializable& record, std::istream& in, unsigned flags, bool* completeJson = nullptr);
bool omxJsonSerializeObject(omxSerializable& record, const std::string& text, bool* completeJson = nullptr);
// Reads the record only from text that is one whole JSON value, so that a cut
// reply or message never fills a record with what came before the cut; the
// record stays untouched when the text is not whole.
bool omxJsonReadWholeObject(omxSerializable& record, const std::string& text, unsigned flags = 0);
// Writes the record as compact JSON text; false when its serialization failed.
bool omxJsonSerializeObject(const omxSerializable& record, std::ostream& out, unsigned flags);
