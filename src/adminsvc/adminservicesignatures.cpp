#include "adminservicesignatures.h"

// No verifier is linked into the service yet: until it is, nothing passes,
// so no client is admitted and nothing runs as root.
AdminServiceSignatures::Check AdminServiceSignatures::clientCheck()
{
    return [](const QString&) { return false; };
}

AdminServiceSignatures::Check AdminServiceSignatures::taskProgramCheck()
{
    return [](const QString&) { return false; };
}
