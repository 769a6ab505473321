/*
 * Answers as if each key and value were missing, so the lookups of the base class yield false or
 * empty strings.
 */
#include "qtlinuxregistryvaluesreader.h"

bool QtLinuxRegistryValuesReader::keyExists(Root, const QString&) const
{
    return false;
}

QtAbstractRegistryValuesReader::Value QtLinuxRegistryValuesReader::value(Root, const QString&, const QString&,
                                                                          int) const
{
    return {};
}
