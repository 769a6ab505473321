#pragma once

#include "update/qt/basemoduleupdateinfo.h"

// The type through which the update framework passes the information around.
class ModuleUpdateInfo : public BaseModuleUpdateInfo
{
};
