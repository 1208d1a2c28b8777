#pragma once
// The keys of the preference store, exactly as stored on disk.

namespace ot::pref {

inline constexpr const char* kRegId = "regId";
inline constexpr const char* kIsPlayerNameSelected = "IsPlayerNameSelected";
inline constexpr const char* kPlayerName = "PlayerName";
inline constexpr const char* kChangePlayerName = "ChangePlayerName";
inline constexpr const char* kIsMusicOpen = "IsMusicOpen";
inline constexpr const char* kPlayerMoney = "PlayerMoney";
inline constexpr const char* kCalculatedMoney = "CalculatedMoney";
inline constexpr const char* kSelectedCar = "selectedCar";
inline constexpr const char* kIsLockedSuffix = "IsLocked";  // car name + "IsLocked"
inline constexpr const char* kSelectedRide = "selectedRide";
inline constexpr const char* kLevelMode = "levelMode";
inline constexpr const char* kLevelType = "levelType";
inline constexpr const char* kCurrentLevel = "currentLevel";

// Values of "levelMode" and "selectedRide".
inline constexpr const char* kModeCareer = "Career";
inline constexpr const char* kModeInfinite = "Infinite";
inline constexpr const char* kModeFreeRide = "FreeRide";

}  // namespace ot::pref
