#pragma once
// The keys of the preference store, exactly as stored on disk. The mode
// texts "levelMode" and "selectedRide" hold are in modes.h.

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

}  // namespace ot::pref
