#pragma once
// The leaderboard screen's part of the menu scene.

namespace ot {

class CharacterSelectSceneScript;
class GameObject;

// The leaderboardPanel under `canvas`, switched off: "Title",
// "BackButton", the four tabs "SpringButton", "OceanButton", "SnowButton",
// "DesertButton", and "TopUsersPanel" with "Warning" and the rows
// "TopUser1".."TopUser6". Sets the script's leaderboardPanel and wires the
// buttons to its operations.
void buildLeaderboardPanel(GameObject& canvas, CharacterSelectSceneScript& script);

}  // namespace ot
