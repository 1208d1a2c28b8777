#pragma once
// A bare Bullet world that mirrors a running race scene: the same static
// meshes (road, barriers, ground) and the same cars (chassis, mass, wheels,
// pose, velocity), built without the engine. Stepping it is what the race
// would cost if nothing but Bullet ran.

#include <memory>

namespace ot {
class Scene;
}

namespace ot::bench {

class RaceMirror {
public:
    explicit RaceMirror(const Scene& race);
    RaceMirror(const RaceMirror&) = delete;
    RaceMirror& operator=(const RaceMirror&) = delete;
    ~RaceMirror();

    // One Bullet step of 0.02 s with the cars' last inputs held.
    void step();
    [[nodiscard]] int cars() const;
    [[nodiscard]] int staticMeshes() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ot::bench
