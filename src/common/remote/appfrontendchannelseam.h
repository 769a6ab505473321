#pragma once

// Fills the factories of the frontend channel's modules with the browser
// integration library's classes: the program calls it once before it builds
// the modules.
class AppFrontendChannelSeam
{
public:
    static void fill();
};
