#pragma once
// The languages the game ships texts for: the folders of
// assets/Localizables, by the English names the device's locale maps to.

#include <array>
#include <string_view>

namespace ot {

inline constexpr std::array<std::string_view, 8> kGameLanguages = {
    "English", "French", "German", "Italian", "Portuguese", "Russian", "Spanish", "Turkish"};

}  // namespace ot
