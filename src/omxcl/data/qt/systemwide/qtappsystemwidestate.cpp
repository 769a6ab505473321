/*
 * Resets the shared record to its defaults: first 8, state 0.
 */
#include "qtappsystemwidestate.h"

QtAppSystemWideState::~QtAppSystemWideState() = default;

void QtAppSystemWideState::initializeState()
{
    writeRecord(QtAppSystemWideStateInfo());
}
