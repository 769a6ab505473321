#pragma once

#include <QMetaType>

enum class NetworkTrafficDirection : int {
    Download = 0, // data received
    Upload = 1,   // data sent
};

Q_DECLARE_METATYPE(NetworkTrafficDirection)
