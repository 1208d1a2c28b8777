#pragma once
// A trigger that may sit on the road of a map. It tells the race rules when
// the player's car passes; the race takes no notice yet.

#include <memory>

#include "platform/engine/component.h"

namespace ot {

class LevelManager;

// What a copy takes (clone()).
struct CheckpointSettings {
    LevelManager* levelManager = nullptr;  // on "Scripts", found at start
};

class Checkpoint : public Component, public CheckpointSettings {
public:
    void onStart() override;
    void onTriggerEnter(GameObject& other) override;
    [[nodiscard]] std::unique_ptr<Component> clone() const override;
};

}  // namespace ot
