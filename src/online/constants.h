#pragma once
// Deployment settings of the online services.

namespace ot {

class Constants {
public:
    // The compiled-in base address of the leaderboard server: https, ending
    // with "/". A deployment names its own (--leaderboard-url /
    // OVERTAKE_LEADERBOARD_URL), which its engine's leaderboard service uses
    // instead (DeploymentSettings::leaderboardUrl).
    static constexpr const char* LEADERBOARD_BASE_URL = "https://127.0.0.1:47810/api/";
};

}  // namespace ot
