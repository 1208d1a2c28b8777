#pragma once
// The garage's part of the menu scene.

namespace ot {

class CharacterSelectSceneScript;
class GameObject;
class Scene;

// The showcase cars, one per catalogue car and named as it, each with a
// CarWrapper, standing on `turntable` and turning at its Rotator's rate
// (see buildShowcase: each car turns itself); only the cheapest is shown.
// They stand where the turntable stands, facing its heading, when this is
// called: place the turntable first. They go into the script's carList.
void buildShowcaseCars(Scene& scene, GameObject& turntable, CharacterSelectSceneScript& script);

// The garage arrangement's widgets inside `garagePanel` (the rating rows
// with their sliders, the car name box, the price, the lock with the
// purchase button, the left, right and start buttons), set into the
// script's fields and wired to its operations.
void buildGaragePanel(GameObject& garagePanel, CharacterSelectSceneScript& script);

}  // namespace ot
