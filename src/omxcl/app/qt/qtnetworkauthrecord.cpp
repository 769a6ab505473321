#include "app/qt/qtnetworkauthrecord.h"

namespace {
const int s_registered = (qRegisterMetaType<QtNetworkAuthRecord>("QtNetworkAuthRecord"), 0);
}
