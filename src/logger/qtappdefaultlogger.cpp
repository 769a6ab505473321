#include "qtappdefaultlogger.h"
#include "qtapplogger.h"

QtAppLogger* QtAppDefaultLogger::s_instance = nullptr;

void QtAppDefaultLogger::initialize(bool create)
{
    if (create) {
        if (!s_instance)
            s_instance = new QtAppLogger(nullptr);
        return;
    }
    if (s_instance) {
        s_instance->deleteLater();
        s_instance = nullptr;
    }
}

QtAppLogger* QtAppDefaultLogger::instance()
{
    return s_instance;
}
