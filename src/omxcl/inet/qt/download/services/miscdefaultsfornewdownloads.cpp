/*
 * Passes on the parent; the values themselves live in the header.
 */
#include "miscdefaultsfornewdownloads.h"

MiscDefaultsForNewDownloads::MiscDefaultsForNewDownloads(QObject* parent) : QObject(parent)
{
}
