#pragma once

// Registers by name the value types that travel in queued calls between the
// program's threads and processes. Any number of calls register them once.
void registerAppMetaTypes();
