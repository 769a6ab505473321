/*
 * Discards every message and leaves the rest to the base part.
 */
#include "lxipcstandinpart.h"

LxIpcStandInPart::LxIpcStandInPart(QObject* parent) : QtAbstractLxIpcPart(parent) {}

void LxIpcStandInPart::processLx(QVariantHash) {}
