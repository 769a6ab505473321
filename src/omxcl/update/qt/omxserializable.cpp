/*
 * The default fails, so a record without its own serialize() reads and writes nothing.
 */
#include "omxserializable.h"

bool omxSerializable::serialize(omxSerializationIoStream&, unsigned)
{
    return false;
}
