/*
 * Holds one active scene and at most one pending load. A load request runs the scene's builder at
 * once to collect its steps, then parks the result in pending_; endOfFrame later runs the steps
 * and swaps the scenes. Plain and background loads share that slot, so the newest request wins.
 */
#include "platform/engine/scene_manager.h"

#include <stdexcept>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/engine/engine.h"

namespace ot {

namespace {

// A scene's build leaves much of the heap free (the old scene, the
// builder's scratch); glibc keeps such pages resident until asked.
void giveBackFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace

SceneManager::~SceneManager() { unloadAll(); }

void SceneManager::registerScene(std::string name, SceneBuilder builder) {
    builders_[std::move(name)] = std::move(builder);
}

bool SceneManager::isRegistered(const std::string& name) const { return builders_.count(name) > 0; }

SceneManager::Loading SceneManager::prepare(const std::string& name) {
    const auto it = builders_.find(name);
    if (it == builders_.end()) throw std::invalid_argument("Scene '" + name + "' is not registered");
    Loading l;
    l.scene = std::make_unique<Scene>(name, engine_);
    // SceneBuild keeps a reference to the scene; the scene lives on the heap, so the reference
    // stays good while Loading is moved about.
    l.build = std::make_unique<SceneBuild>(*l.scene);
    l.operation = std::make_shared<AsyncOperation>();
    l.operation->sceneName_ = name;
    it->second(*l.build);
    return l;
}

void SceneManager::setPending(Loading next) {
    if (pending_) {
        pending_->operation->replaced_ = true;
        pending_->operation->done_ = true;
    }
    pending_ = std::make_unique<Loading>(std::move(next));
}

// prepare comes first: an unknown name throws before the load already pending is touched.
void SceneManager::loadScene(const std::string& name) { setPending(prepare(name)); }

std::shared_ptr<const AsyncOperation> SceneManager::loadSceneAsync(const std::string& name) {
    setPending(prepare(name));
    pending_->background = true;
    return pending_->operation;
}

void SceneManager::runStep(Loading& l) {
    // nextStep moves on before the step runs, so a step that throws is logged and skipped, not
    // retried. After 2 of 4 steps progress is 0.9 * 2 / 4 = 0.45.
    auto& step = l.build->steps_[l.nextStep++];
    try {
        step.fn(*l.scene);
    } catch (const std::exception& e) {
        engine_.log().warning("Building scene " + l.scene->name() + " (" + step.label + ") failed: " + e.what());
    } catch (...) {
        engine_.log().warning("Building scene " + l.scene->name() + " (" + step.label + ") failed: unknown error");
    }
    const auto total = l.build->steps_.size();
    l.operation->progress_ = 0.9f * static_cast<float>(l.nextStep) / static_cast<float>(total);
}

void SceneManager::endOfFrame() {
    if (!pending_) return;
    Loading& l = *pending_;
    const auto total = l.build->steps_.size();
    if (l.background) {
        // One build step per frame; the frame after the last one switches.
        if (l.nextStep < total) {
            runStep(l);
            return;
        }
    } else {
        while (l.nextStep < total) runStep(l);
    }
    // Covers a builder that added no steps, which never reaches runStep.
    l.operation->progress_ = 0.9f;
    {
        // pending_ is emptied before the switch, so a load requested from end() or activate()
        // fills the free slot and waits for the next endOfFrame. The block destroys the finished
        // Loading before memory is given back.
        std::unique_ptr<Loading> ready = std::move(pending_);
        switchTo(*ready);
    }
    giveBackFreedMemory();
}

void SceneManager::switchTo(Loading& l) {
    if (active_) active_->end();
    active_.reset();
    active_ = std::move(l.scene);
    l.operation->progress_ = 1.0f;
    l.operation->done_ = true;
    active_->activate();
}

void SceneManager::unloadAll() {
    pending_.reset();
    if (active_) active_->end();
    active_.reset();
}

}  // namespace ot
