#pragma once
// A process-level subsystem hooked into the engine's frame (input, HTTP, the
// ad network, push, the renderer). Engine::addSystem hooks one in; the frame
// calls pollInput in step 1, settle in step 5 and render in step 7, in the
// order the systems were added (see engine.h).

namespace ot {

class EngineSystem {
public:
    virtual ~EngineSystem() = default;
    virtual void pollInput() {}
    virtual void settle() {}
    virtual void render() {}
};

}  // namespace ot
