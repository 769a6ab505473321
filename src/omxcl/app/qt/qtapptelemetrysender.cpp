/*
 * Passes the parent on; the sending itself is left to subclasses.
 */
#include "qtapptelemetrysender.h"

QtAppTelemetrySender::QtAppTelemetrySender(QObject* parent) : QtRunningObject(parent)
{
}
