/*
 * The constructor only passes the parent on; the class's work is its signal.
 */
#include "qtmsjsparserresultsreceiver.h"

QtMsJsParserResultsReceiver::QtMsJsParserResultsReceiver(QObject* parent) : QObject(parent) {}
