/*
 * Empty bodies for both callbacks, so a listener overrides just one.
 */
#include "omxconsumesvaevents.h"

void omxConsumesVaEvents::onVaEvent(omxRaisesVaEvents*, int, va_list)
{
}

void omxConsumesVaEvents::onEvent(omxRaisesVaEvents*, const omxVaEvent*)
{
}
