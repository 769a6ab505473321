/*
 * Registers the abort reason and the request types with Qt's meta-type system as the program
 * loads, so that queued signals and slots can carry them.
 */
#include "inet/qt/download/abstractincomingdownloadsprocessor.h"

AbstractIncomingDownloadsProcessor::AbstractIncomingDownloadsProcessor(QObject* parent) : QObject(parent) {}

AbstractIncomingDownloadsProcessor::~AbstractIncomingDownloadsProcessor() = default;

namespace {
// The comma expression makes the three calls and yields 0.
const int s_abstractincomingdownloadsprocessorRegistered = (qRegisterMetaType<AbstractDownloadAbortReason>("AbstractDownloadAbortReason"),
                          qRegisterMetaType<AbstractNewDownloadsRequest>("AbstractNewDownloadsRequest"),
                          qRegisterMetaType<AbstractNewDownloadsRequestJob>("AbstractNewDownloadsRequestJob"), 0);
}
