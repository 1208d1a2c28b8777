#pragma once
// Deployment settings of the online services.

#include <string>

namespace ot {

class Constants {
public:
    // Base address of the leaderboard server: https, ending with "/". Every
    // leaderboard request address starts with it. Set once at start from
    // the deployment settings (--leaderboard-url / OVERTAKE_LEADERBOARD_URL),
    // read-only afterwards.
    inline static std::string LEADERBOARD_BASE_URL = "https://127.0.0.1:47810/api/";

    // The compiled-in default of LEADERBOARD_BASE_URL.
    static constexpr const char* kDefaultLeaderboardBaseUrl = "https://127.0.0.1:47810/api/";
};

}  // namespace ot
