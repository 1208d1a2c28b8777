#pragma once
// The Settings screen's part of the menu scene.

namespace ot {

class Button;
class CharacterSelectSceneScript;
class GameObject;
class SettingsScreen;

// The settingsPanel under `canvas`, switched off: a dark backdrop over the
// showroom with "BackButton" (top left) and a card holding "Title", a tab
// per section of settingSections() and, per section, "<section>Section"
// with a row per entry of settingRows() (the objects settings_screen.h
// names). Sets the script's settingsPanel and settingsScreen (`screen`),
// wires the way back to the script, and lets `screen` find its objects.
// Returns "BackButton".
Button& buildSettingsPanel(GameObject& canvas, CharacterSelectSceneScript& script, SettingsScreen& screen);

}  // namespace ot
