#pragma once
// Waiting for the player to press the key or pad control a binding is to
// take (the Settings screen's controls rows). The screen starts a wait for
// one device; the window's input system hands it the next press of that
// device, before the menus see it, until the wait is over:
//     engine.bindingCapture().begin(BindingCapture::Device::Keyboard);
//     ... later frames:
//     if (auto key = engine.bindingCapture().takeKey()) bind(*key);
// While waiting, Esc cancels (it is never captured, and is no back press
// then); a press of the other device is ignored. The screen itself gives
// up after a while (cancel()). Key repeats and releases are not presses.
// Main thread only.

#include <optional>
#include <utility>

#include "platform/input/bindings.h"

namespace ot {

class BindingCapture {
public:
    enum class Device { Keyboard, Pad };

    void begin(Device device) {
        waiting_ = device;
        key_.reset();
        pad_.reset();
    }
    void cancel() { waiting_.reset(); }
    // The device a press is awaited from, if any.
    [[nodiscard]] std::optional<Device> waiting() const { return waiting_; }

    // Input side: a press; true when the wait took it (ended it).
    bool offerKey(KeyCode key) {
        if (waiting_ != Device::Keyboard || key == 0) return false;
        key_ = key;
        waiting_.reset();
        return true;
    }
    bool offerPad(PadControl control) {
        if (waiting_ != Device::Pad || control == PadControl::None) return false;
        pad_ = control;
        waiting_.reset();
        return true;
    }

    // The press caught, once.
    [[nodiscard]] std::optional<KeyCode> takeKey() { return std::exchange(key_, std::nullopt); }
    [[nodiscard]] std::optional<PadControl> takePad() { return std::exchange(pad_, std::nullopt); }

private:
    std::optional<Device> waiting_;
    std::optional<KeyCode> key_;
    std::optional<PadControl> pad_;
};

}  // namespace ot
