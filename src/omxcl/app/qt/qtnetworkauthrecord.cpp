/*
 * Registers the credentials type by name during static initialization.
 */
#include "app/qt/qtnetworkauthrecord.h"

namespace {
const int s_qtnetworkauthrecordRegistered = (qRegisterMetaType<QtNetworkAuthRecord>("QtNetworkAuthRecord"), 0);
}
