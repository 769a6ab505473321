#pragma once

// The remote-control vocabulary QML imports from "org.veltrane.vlt.remotecontrol".
#include "remotecontrolstatus.h"
