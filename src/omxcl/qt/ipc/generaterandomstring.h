#pragma once

#include <QString>

// Random passwords: digits and lowercase letters from the system's secure
// generator, about a quarter of them digits.
QString generateRandomString(int length);
