#pragma once

#include <cstdint>

// The published starting contents of the Blowfish P-array and S-boxes.
struct BlowfishInitialState
{
    static constexpr int count = 18 + 4 * 256;
    static const std::uint32_t words[count];
};
