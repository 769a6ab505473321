/*
 * Hands the parent to QObject and gives the abstract source its out-of-line destructor.
 */
#include "inet/qt/download/manager/abstractparentdownloadssumminfosource.h"

AbstractParentDownloadsSummInfoSource::AbstractParentDownloadsSummInfoSource(QObject* parent) : QObject(parent)
{
}

AbstractParentDownloadsSummInfoSource::~AbstractParentDownloadsSummInfoSource() = default;
