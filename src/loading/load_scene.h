#pragma once
// The loading screen: loads the race scene in the background behind a
// spinning icon, a localized title and the load progress as a whole
// percentage. With `isNotRedirectToLevel` it is a bare spinner.

#include <memory>

#include "platform/engine/component.h"

namespace ot {

class AsyncOperation;
class Image;
class Text;

class LoadScene : public Component {
public:
    Image* rectComponent = nullptr;      // the icon that spins
    Text* loadingPercentage = nullptr;   // "45%"
    Text* loadingTitle = nullptr;        // localized "Loading"
    bool isNotRedirectToLevel = false;   // true: spinner only, nothing loads
    std::shared_ptr<const AsyncOperation> loadingOperation;
    static inline float rotateSpeed = 200.0f;  // degrees per second

    void onStart() override;
    void onUpdate() override;

    // The percentage shown for a load progress (0..1): progress / 0.9,
    // clamped to 0..1, times 100, rounded half to even.
    static int percentageFor(float progress);
    // Round to the nearest whole number, halves to the even neighbour.
    static float roundHalfToEven(float value);
};

}  // namespace ot
