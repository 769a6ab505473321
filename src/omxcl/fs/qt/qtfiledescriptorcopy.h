#pragma once

// What remains of one open file written into another, from both files'
// current offsets.
class QtFileDescriptorCopy
{
public:
    QtFileDescriptorCopy() = delete;

    // By read and write, a block at a time; false at the first error other
    // than an interruption.
    static bool byReads(int from, int to);
};
