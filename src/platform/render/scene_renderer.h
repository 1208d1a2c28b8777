#pragma once
// The 3D scene layer of the game window: a small forward renderer that draws
// the active scene from its "Main Camera" object.
//
// What it draws, every frame (Window::render calls draw with the frame):
//  - every object active in the hierarchy that carries an enabled
//    MeshRenderer, placed by its world transform, coloured by its material
//    times the mesh's vertex colours; materials whose colour has alpha
//    below 1 (water) are blended over the rest;
//  - every active car (an object with CarLooks and CarController) built from
//    simple shapes of its style (see car_models.h) in its paint, its four
//    wheels where CarController puts them, steered and spinning, and a soft
//    dark blob on the ground under it;
//  - a sky gradient with one directional light (the sun), ambient light and
//    distance fog that fades into the horizon colour, as the scene's
//    Environment gives them (environment.h): that of the first active root
//    object carrying one (the race map switched on), else a neutral sky.
// Moving bodies are drawn `FrameContext::alpha` of the way from their
// previous physics step to the latest (RigidBody::interpolatedPosition).
// The camera is the root object named "Main Camera" (or, failing that, the
// first active object of that name); its vertical field of view comes from
// its ChaseCamera (60 degrees without one). Without a camera only the sky
// is drawn.
//
// GPU data: each mesh of the scene is uploaded once, the first frame its
// object is seen active, and kept until the scene ends (the next frame
// drawn after a scene switch releases the old scene's data first). Car
// models are built once per shape and kept for the renderer's life. Draws
// are instanced per mesh and ordered by material; objects outside the view
// or past the fog's end are culled. A long mesh (a road loop, the sea) is
// cut into pieces of a few tens of metres when it is uploaded, and each
// piece is culled on its own. Cars further than a few tens of metres are
// drawn with simpler wheels.
//
// Render scale (setRenderScale): below 1 the scene is drawn into a
// picture of its own, that share of the frame's width and height, and
// stretched over the frame (bilinear) before the layers after it draw; the
// interface above stays at full resolution. At 1 it is drawn straight into
// the frame. The picture is let go when the scale returns to 1.
//
// Failure: if the shaders do not build, a warning is logged once and the
// layer draws nothing (the window shows its clear colour).
//
// One renderer per window, drawing in the window's GL context. Destroy it
// before the Window so that its GPU data is freed; destroyed after, it only
// lets go of what it holds in memory.

#include <cstdint>
#include <memory>

#include "platform/render/window.h"

namespace ot {

class Engine;

struct SceneRenderStats {
    // Meshes of the current scene held on the GPU.
    int residentSceneMeshes = 0;
    // Scene meshes uploaded in the last drawn frame, and since the renderer
    // was made (over every scene).
    int sceneUploadsLastFrame = 0;
    long long sceneUploadsTotal = 0;
    // Scene releases: how many times a scene's GPU data was let go.
    int scenesReleased = 0;
    // Car shapes built (each a set of meshes on the GPU).
    int carModels = 0;
    // The last frame: instanced draw calls, instances drawn, cars drawn
    // and mesh instances (or pieces of long meshes) culled.
    int drawCalls = 0;
    int instancesDrawn = 0;
    int carsDrawn = 0;
    int culled = 0;
    // The size the last frame's scene was drawn at, pixels.
    int drawnWidth = 0, drawnHeight = 0;
    // The renderer's own CPU work in the last frame (walking the scene,
    // culling, batching), microseconds; GL calls and the driver's work not
    // included. For benchmarks.
    double prepareMicroseconds = 0.0;
};

class SceneRenderer final : public RenderLayer {
public:
    explicit SceneRenderer(Engine& engine);
    ~SceneRenderer() override;
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // Walks the scene and works out the frame's draws; true when they differ
    // from the frame drawn last (a still scene draws the same pixels again).
    bool prepare(const FrameContext& frame) override;
    void draw(const FrameContext& frame) override;
    // Scaled, the stretched picture covers the frame: the window need not
    // clear it first.
    [[nodiscard]] bool drawsEveryPixel() const override;

    // The share of the frame's width and height the scene is drawn at,
    // clamped to 0.5-1.
    void setRenderScale(float scale);
    [[nodiscard]] float renderScale() const;

    [[nodiscard]] const SceneRenderStats& stats() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace ot
