#pragma once
// The race's heads-up display: the read-outs, the floating texts, the bonus
// panel and the wrong-way warning, laid out on the reference canvas and
// handed to the display component.
//
//   HUD
//     TimeLeftPanel / NumberOfSecondsText     top left (career only)
//     ScorePanel / ScoreText                  top centre (not in free ride)
//     DistancePanel / DistanceText            top right
//     SpeedPanel / SpeedText                  bottom centre
//     SpeedTresholdPassedPanel / SpeedTresholdPassedText   under the score
//     CarPassAnimationText, CollisionAnimationText          floating texts
//     WrongWay                                centre, off until needed
//     CountDownText                           centre

namespace ot {

class GameObject;
class UIManager;

void buildRaceHud(GameObject& hud, UIManager& ui);

}  // namespace ot
