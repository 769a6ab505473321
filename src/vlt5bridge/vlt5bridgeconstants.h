#pragma once

// Fixed values shared by the helper's classes and its tests.
namespace Vlt5Bridge {
// The installation of the current version passes it to select switching.
inline constexpr char Marker[] = "7C3E19A04BD2486F9E15A7D3C0B86F21";
inline constexpr char Phase1[] = "phase1";
inline constexpr char Phase2[] = "phase2";
// The installers' ids: 39 characters, GUID in braces and one more brace.
inline constexpr char PreviousInstallerId[] = "{5f2b7c1e-8a34-4d69-b0e2-93c4a7d18f56}}";
inline constexpr char CurrentInstallerId[] = "{A61D93F4-2C7B-4E08-9F5A-D3B1E8C74026}}";
inline constexpr char MainProgramName[] = "vlt";
inline constexpr char BrowserHostName[] = "tabrelay";
inline constexpr char PreviousMutexName[] = "VLT Application Mutex Win";
inline constexpr char ProductPage[] = "https://www.veltrane.example/";
inline constexpr char PageQuery[] = "?source=vlt5bridge";
inline constexpr int RoundMs = 7000;
inline constexpr int FirstPassRounds = 17;
inline constexpr int ParentWaitMs = 60000;
inline constexpr double PreviousMainWaitSeconds = 60.0;
} // namespace Vlt5Bridge
