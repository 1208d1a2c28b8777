/*
 * Builds the push service's two dialogs out of scene objects and takes their wording from a fixed
 * table. Both builders start from the same overlay, a dimmed full-canvas backdrop with a centred
 * card, and then place texts and buttons at fixed positions on that card. Nothing is kept between
 * calls. A button press only runs the callback the dialog was built with and leaves the dialog on
 * screen, so the caller has to take away the returned root object.
 */
#include "platform/push/permission_dialog.h"

#include <array>
#include <string_view>

#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/ui/widget.h"

namespace ot {

namespace {

// "%s" stands for the app's name.
struct Wording {
    // Compared exactly, capitals included, with the name passed to permissionDialogTexts.
    std::string_view language;
    std::string_view question;
    std::string_view allow;
    std::string_view refuse;
    std::string_view open;
    std::string_view dismiss;
};

// English must stay first: entry 0 is what a language without a match gets.
constexpr std::array kWordings{
    Wording{"English", "Allow %s to send you notifications?", "Allow", "Don't allow", "Open", "Close"},
    Wording{"French", "Autoriser %s à vous envoyer des notifications ?", "Autoriser", "Ne pas autoriser",
            "Ouvrir", "Fermer"},
    Wording{"German", "%s erlauben, dir Benachrichtigungen zu senden?", "Zulassen", "Nicht zulassen",
            "Öffnen", "Schließen"},
    Wording{"Italian", "Consentire a %s di inviarti notifiche?", "Consenti", "Non consentire", "Apri",
            "Chiudi"},
    Wording{"Portuguese", "Permitir que %s lhe envie notificações?", "Permitir", "Não permitir", "Abrir",
            "Fechar"},
    Wording{"Russian", "Разрешить приложению %s отправлять вам уведомления?", "Разрешить", "Не разрешать",
            "Открыть", "Закрыть"},
    Wording{"Spanish", "¿Permitir que %s te envíe notificaciones?", "Permitir", "No permitir", "Abrir",
            "Cerrar"},
    Wording{"Turkish", "%s uygulamasının size bildirim göndermesine izin verilsin mi?", "İzin ver",
            "İzin verme", "Aç", "Kapat"},
};

constexpr Color kBackdrop{0.0f, 0.0f, 0.0f, 0.6f};
constexpr Color kCard{0.16f, 0.17f, 0.21f, 1.0f};
constexpr Color kPrimary{0.66f, 0.78f, 1.0f, 1.0f};
constexpr Color kOnPrimary{0.05f, 0.12f, 0.28f, 1.0f};
constexpr Color kSecondary{0.24f, 0.26f, 0.32f, 1.0f};
constexpr Color kBody{0.86f, 0.88f, 0.92f, 1.0f};
constexpr Color kIcon{0.96f, 0.55f, 0.12f, 1.0f};
// Above every canvas the game draws.
constexpr int kSortOrder = 1000000;
// In canvas units. The contents keep a margin of 60 on both sides, which leaves 740 for texts and
// full-width buttons.
constexpr float kCardW = 860;

// The card hangs under the backdrop and the backdrop under the root, so the returned root stands
// for the whole dialog. The card comes back through `card` for the caller to fill.
GameObject& overlay(Scene& scene, const std::string& name, float cardHeight, GameObject*& card) {
    GameObject& root = scene.createObject(name);
    root.addComponent<Canvas>().sortOrder = kSortOrder;
    GameObject& dim = root.createChild("Backdrop");
    Image& backdrop = dim.addComponent<Image>();
    backdrop.rect = {0, 0, Widget::kCanvasWidth, Widget::kCanvasHeight};
    backdrop.anchor = Anchor::fill();
    backdrop.color = kBackdrop;
    backdrop.blocksPointer = true;
    GameObject& c = dim.createChild("Card");
    Image& panel = c.addComponent<Image>();
    panel.rect = {(Widget::kCanvasWidth - kCardW) / 2, (Widget::kCanvasHeight - cardHeight) / 2, kCardW,
                  cardHeight};
    panel.color = kCard;
    panel.cornerRadius = 44;
    panel.blocksPointer = true;
    card = &c;
    return root;
}

Text& text(GameObject& parent, const std::string& name, Rect rect, float size, Color color,
           const std::string& s) {
    Text& t = parent.createChild(name).addComponent<Text>();
    t.rect = rect;
    t.fontSize = size;
    t.color = color;
    t.setText(s);
    return t;
}

Button& button(GameObject& parent, const std::string& name, Rect rect, const std::string& label, Color color,
               Color labelColor, std::function<void()> onPress) {
    GameObject& o = parent.createChild(name);
    Button& b = o.addComponent<Button>();
    b.rect = rect;
    b.color = color;
    // Half the height rounds the ends into full semicircles, 44 for the 88 high buttons used here.
    b.cornerRadius = rect.height / 2;
    // The label's box is the button's own size, starting at the button's corner.
    text(o, "Text", {0, 0, rect.width, rect.height}, 40, labelColor, label);
    b.addListener(std::move(onPress));
    return b;
}

// Replaces only the first "%s", and by plain search rather than printf, so a percent sign in the
// app's name comes out as it is. A pattern without "%s" is returned unchanged.
std::string filled(std::string_view pattern, const std::string& appName) {
    std::string out(pattern);
    if (const auto at = out.find("%s"); at != std::string::npos) out.replace(at, 2, appName);
    return out;
}

}  // namespace

PermissionDialogTexts permissionDialogTexts(const std::string& language, const std::string& appName) {
    const Wording* w = &kWordings[0];
    for (const Wording& candidate : kWordings)
        if (candidate.language == language) w = &candidate;
    return {filled(w->question, appName), std::string(w->allow), std::string(w->refuse), std::string(w->open),
            std::string(w->dismiss)};
}

// The rows are laid out by hand for a card 520 high: icon 40 to 128, question 150 to 280, the
// buttons 305 to 393 and 405 to 493. A change to one row means moving those below it. `onAnswer`
// must not be empty, since the buttons call it unchecked.
GameObject& buildPermissionDialog(Scene& scene, const std::string& name, const PermissionDialogTexts& texts,
                                  std::function<void(bool)> onAnswer) {
    GameObject* card = nullptr;
    GameObject& root = overlay(scene, name, 520, card);
    // The app's icon, as the system shows it above its question.
    Image& icon = card->createChild("Icon").addComponent<Image>();
    // Centred: 430 - 44 = 386, with 386 left over on the right.
    icon.rect = {kCardW / 2 - 44, 40, 88, 88};
    icon.color = kIcon;
    icon.cornerRadius = 24;
    Image& arrow = icon.gameObject().createChild("Arrow").addComponent<Image>();
    // Centred in the 88 square: (88 - 52) / 2 = 18 and (88 - 56) / 2 = 16.
    arrow.rect = {18, 16, 52, 56};
    arrow.sprite = "arrowUp";
    text(*card, "Question", {60, 150, kCardW - 120, 130}, 44, Color::white(), texts.question);
    button(*card, "AllowButton", {60, 305, kCardW - 120, 88}, texts.allow, kPrimary, kOnPrimary,
           [onAnswer] { onAnswer(true); });
    button(*card, "DontAllowButton", {60, 405, kCardW - 120, 88}, texts.refuse, kSecondary, kPrimary,
           [onAnswer] { onAnswer(false); });
    return root;
}

GameObject& buildPushAlert(Scene& scene, const std::string& name, const PermissionDialogTexts& texts,
                           const std::string& title, const std::string& body,
                           std::function<void(bool)> onClose) {
    GameObject* card = nullptr;
    GameObject& root = overlay(scene, name, 440, card);
    text(*card, "Title", {60, 40, kCardW - 120, 80}, 50, Color::white(), title);
    text(*card, "Body", {60, 130, kCardW - 120, 160}, 40, kBody, body);
    // The 150 is two margins of 60 and a gap of 30, so each button is 355 wide: one spans 60 to
    // 415, the other 445 to 800.
    const float w = (kCardW - 150) / 2;
    button(*card, "CloseButton", {60, 320, w, 88}, texts.dismiss, kSecondary, kPrimary,
           [onClose] { onClose(false); });
    button(*card, "OpenButton", {90 + w, 320, w, 88}, texts.open, kPrimary, kOnPrimary,
           [onClose] { onClose(true); });
    return root;
}

}  // namespace ot
