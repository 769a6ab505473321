#pragma once

#include <QString>

// The application's version: four numbers joined by dots.
QString appVersionString();
