#pragma once

// Makes the enumerations that UI objects carry in signals, slots, properties
// and variants known by their qualified names; a name already known is left
// alone, so any number of calls (one per UI module) register each once.
void registerUiEnumMetaTypes();
