#pragma once

#include <QObject>

// Numbers the QML pages share with the program.
namespace AppConstants {
Q_NAMESPACE

enum AppConstantsEnum {
    BytesInKB = 1024,
    BytesInMB = 1048576,
    // Seconds the file-exists question counts down.
    FileExistsActionTimeout = 60,
    MinimumSpeedToIndicateInSystemUi = 61,
};
Q_ENUM_NS(AppConstantsEnum)

} // namespace AppConstants
