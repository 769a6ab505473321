#pragma once

#include <QStringView>

// The order of names that users see: runs of digits compare by their value
// ("file2" before "file10") and a digit sorts before any other character.
// Otherwise UTF-16 code units decide, without locale; with caseInsensitive
// letters compare by their lower-case forms, and two letters that differ only
// in case put the upper-case one first. Returns -1, 0 or 1.
int naturalCompare(QStringView a, QStringView b, bool caseInsensitive);
