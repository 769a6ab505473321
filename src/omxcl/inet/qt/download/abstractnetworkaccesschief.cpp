/*
 * Defines a constructor that passes on the parent, and a defaulted destructor.
 */
#include "inet/qt/download/abstractnetworkaccesschief.h"

AbstractNetworkAccessChief::AbstractNetworkAccessChief(QObject* parent) : QObject(parent) {}

AbstractNetworkAccessChief::~AbstractNetworkAccessChief() = default;
