#pragma once
// Scenes registered by name, built by their builders and switched at the end
// of a frame. A background load runs the builder's steps one per frame while
// the current scene keeps running; its progress climbs to 0.9 as the steps
// finish, and at the end of the frame after that the new scene replaces the
// old one (progress 1).

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/scene.h"

namespace ot {

class Engine;

// Handed to a scene builder: it adds the steps that build the scene.
class SceneBuild {
public:
    explicit SceneBuild(Scene& scene) : scene_(scene) {}
    [[nodiscard]] Scene& scene() const { return scene_; }
    // Adds a build step; steps run in order, one per frame when loading in
    // the background.
    void step(std::string label, std::function<void(Scene&)> fn) {
        steps_.push_back({std::move(label), std::move(fn)});
    }

private:
    friend class SceneManager;
    struct Step {
        std::string label;
        std::function<void(Scene&)> fn;
    };
    Scene& scene_;
    std::vector<Step> steps_;
};

using SceneBuilder = std::function<void(SceneBuild&)>;

// Progress of a background scene load.
class AsyncOperation {
public:
    // 0 to 0.9 while building, 0.9 once built, 1 once the scene is active.
    [[nodiscard]] float progress() const { return progress_; }
    // True once the scene is active, or once another load replaced this
    // one before it finished (then replaced() is true too and the
    // progress stays where it stopped): nobody waits on it for ever.
    [[nodiscard]] bool isDone() const { return done_; }
    [[nodiscard]] bool replaced() const { return replaced_; }
    [[nodiscard]] const std::string& sceneName() const { return sceneName_; }

private:
    friend class SceneManager;
    std::string sceneName_;
    float progress_ = 0.0f;
    bool done_ = false;
    bool replaced_ = false;
};

class SceneManager {
public:
    explicit SceneManager(Engine& engine) : engine_(engine) {}
    ~SceneManager();

    void registerScene(std::string name, SceneBuilder builder);
    [[nodiscard]] bool isRegistered(const std::string& name) const;

    // Switches to `name` at the end of the current frame. Throws
    // std::invalid_argument for a scene that is not registered.
    void loadScene(const std::string& name);
    // Builds `name` in the background and switches to it when built.
    std::shared_ptr<const AsyncOperation> loadSceneAsync(const std::string& name);

    [[nodiscard]] Scene* activeScene() const { return active_.get(); }

    // Engine loop only: one background build step, then a pending switch.
    void endOfFrame();
    // Ends the active scene (engine shutdown).
    void unloadAll();

private:
    struct Loading {
        std::unique_ptr<Scene> scene;
        std::unique_ptr<SceneBuild> build;
        std::size_t nextStep = 0;
        std::shared_ptr<AsyncOperation> operation;
        bool background = false;
    };
    Loading prepare(const std::string& name);
    // Makes `next` the pending load; a load still pending is replaced.
    void setPending(Loading next);
    void runStep(Loading& l);
    void switchTo(Loading& l);

    Engine& engine_;
    std::map<std::string, SceneBuilder> builders_;
    std::unique_ptr<Scene> active_;
    std::unique_ptr<Loading> pending_;
};

}  // namespace ot
