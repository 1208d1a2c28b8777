#pragma once
// The push service's own dialogs, drawn in the game window as a phone's
// system draws its dialogs over an app: the permission question and the
// in-app alert of a notification. Their texts are the platform's, in the
// player's language, from a small table of their own (not the game's
// localization). Each is one root object with a canvas above every canvas
// of the game, whose backdrop catches every click meant for the game.

#include <functional>
#include <string>

namespace ot {

class GameObject;
class Scene;

struct PermissionDialogTexts {
    std::string question;  // "Allow <app> to send you notifications?"
    std::string allow;
    std::string refuse;
    std::string open;     // the alert's button that opens the notification
    std::string dismiss;  // the alert's button that closes it
};

// The texts for a language by its English name ("German"); any language
// the table lacks gets English.
[[nodiscard]] PermissionDialogTexts permissionDialogTexts(const std::string& language,
                                                          const std::string& appName);

// The permission question as root object `name` of `scene`: a button
// "AllowButton" and a button "DontAllowButton", which call `onAnswer` with
// true or false.
GameObject& buildPermissionDialog(Scene& scene, const std::string& name, const PermissionDialogTexts& texts,
                                  std::function<void(bool)> onAnswer);

// A notification's alert as root object `name`: its title and body, a
// button "OpenButton" (`onClose(true)`) and "CloseButton" (`onClose(false)`).
GameObject& buildPushAlert(Scene& scene, const std::string& name, const PermissionDialogTexts& texts,
                           const std::string& title, const std::string& body,
                           std::function<void(bool)> onClose);

}  // namespace ot
