#pragma once

// The argument by which the importer knows that vlt started it: one whole
// argument, compared byte for byte. vlt and migrator share this one value.
inline constexpr char AppImporterMarker[] = "5E2A0C3F9B7D41A68C0E2F4B6D8A1C3E";
