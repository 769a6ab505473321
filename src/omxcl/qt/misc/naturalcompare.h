#pragma once

#include <QByteArray>
#include <QStringView>

// The order of names that users see: runs of digits compare by their value
// ("file2" before "file10") and a digit sorts before any other character.
// Otherwise UTF-16 code units decide, without locale; with caseInsensitive
// letters compare by their lower-case forms, and two letters that differ only
// in case put the upper-case one first. Returns -1, 0 or 1.
int naturalCompare(QStringView a, QStringView b, bool caseInsensitive);

// Appends the sort key of `s` to `key`: comparing two keys byte by byte
// (memcmp, the shorter first on a tie) orders them as naturalCompare with
// caseInsensitive does, so that a sort builds each key once instead of
// parsing digit runs at every comparison. False, with `key` unchanged, for
// the rare text the key cannot hold (a character that lower-cases to
// U+FFFF): compare that one with naturalCompare.
bool appendNaturalSortKey(QStringView s, QByteArray& key);
