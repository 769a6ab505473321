#pragma once

// ProgressMap, WindowProgress and WindowAppearanceInOs of "CppControls" 1.0;
// registered once, whoever calls first.
void registerCppQmlControls();
