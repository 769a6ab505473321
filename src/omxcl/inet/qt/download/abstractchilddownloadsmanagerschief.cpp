/*
 * Hands the parent to QObject and gives the interface its virtual destructor.
 */
#include "inet/qt/download/abstractchilddownloadsmanagerschief.h"

AbstractChildDownloadsManagersChief::AbstractChildDownloadsManagersChief(QObject* parent) : QObject(parent) {}

AbstractChildDownloadsManagersChief::~AbstractChildDownloadsManagersChief() = default;
