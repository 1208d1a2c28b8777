#pragma once
// The leaderboard screen's part of the menu scene.

namespace ot {

class Button;
class CharacterSelectSceneScript;
class GameObject;

// The leaderboardPanel under `canvas`, switched off: a dimmed backdrop over
// the main screen with "BackButton" (top left) and a card holding "Title",
// the four tabs "SpringButton", "OceanButton", "SnowButton", "DesertButton"
// (the open one is the one not clickable, drawn filled) and
// "TopUsersPanel". That holds "Warning" (the localized "LeaderboardEmpty",
// shown while no rows are laid out) and the rows "TopUser1".."TopUser5",
// each with "UserName", "Score" and "Star" (the player's own row in the
// top list, which is then tinted), and "TopUser6", the player's own row
// apart below them, with "UserName", "Score" and the rank "Degree". Rows
// start hidden. Sets the script's leaderboardPanel and wires the buttons to
// its operations. Returns "BackButton".
Button& buildLeaderboardPanel(GameObject& canvas, CharacterSelectSceneScript& script);

}  // namespace ot
