#pragma once
// The shared tool box of the screens: scene bookkeeping of animations, timers and bitmap-font
// texts; canned animations; geometry; word-wrapped and bitmap-font text; resource files; store
// links and the support mail; the page background; and the popups (message box, purchase popup,
// notice, loading text).
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/consts.h"
#include "platform/BitmapText.h"
#include "platform/Display.h"
#include "platform/Geometry.h"
#include "platform/Links.h"
#include "platform/Storage.h"
#include "platform/Timers.h"
#include "platform/Touch.h"
#include "platform/Transitions.h"
#include "ui/GameScene.h"

// Options of messageBox and purchasePopup.
struct BoxDef {
    std::string title;
    std::string text;
    bool showButton = false;
    std::string okText = "OKButtonText";
    std::function<void(const pf::TouchEvent&)> onok;
    std::string cancelText = "CancelButtonText";
    std::function<void(const pf::TouchEvent&)> oncancel;  // without it there is no Cancel button
    std::optional<float> width;                           // default 0.7 x the content width
    float x = 0, y = 0;                                   // where the dialog's centre goes
    std::string okImage;                                  // purchasePopup: icon of the OK button
};

namespace utils {

// --- scene bookkeeping. A null scene tracks nothing.
void trackTransition(GameScene* scene, pf::DisplayObject* object, pf::TweenId handle);
void transitionCompleted(GameScene* scene, pf::DisplayObject* object);
void trackTimer(GameScene* scene, pf::DisplayObject* object, pf::TimerId handle);
void timerCompleted(GameScene* scene, pf::DisplayObject* object);
// Drops a handle that has run out from the scene's lists.
void untrackTransition(GameScene* scene, pf::TweenId handle);
void untrackTimer(GameScene* scene, pf::TimerId handle);
// GameScene::stopTracked: cancels every tracked timer and animation (they never run their
// completion), deletes every bitmap-font text and runs the stop actions.
void stopTransitionsAndTimers(GameScene* scene);

// --- canned animations; every leg is tracked in `scene` under the object.
using ObjectDone = std::function<void(pf::DisplayObject*)>;
// A bounce settling on `target` scale: target + bounce, target - bounce, target, T/3 ms each.
// `extra` adds properties to the first leg (its time, easing and callbacks are not used).
void scaleTransition(const pf::DisplayPtr& object, const pf::TweenDef& extra, float target, float bounce,
                     GameScene* scene, ObjectDone onComplete = {}, double totalMs = 450);
// A swing settling on (tx, ty): (tx + dx, ty + dy) over T - 300 ms (at once when that is not
// positive), (tx - dx, ty - dy) over 150 ms, (tx, ty) over 150 ms. Plays `sound` (" " = none).
void moveTransition(const pf::DisplayPtr& object, const pf::TweenDef& extra, float tx, float ty, float dx, float dy,
                    GameScene* scene, ObjectDone onComplete = {}, const std::string& sound = "draw",
                    double totalMs = 450);
// Endless breathing: the axes take turns being squeezed to `smallest`, `legMs` per leg, until
// the scene stops its animations.
void scaleButton(const pf::DisplayPtr& object, GameScene* scene, float smallest = 0.95f, double legMs = 1000);

// --- geometry, content units with y downwards.
double pointDistance(double x1, double y1, double x2, double y2);
// Direction from the first point to the second in degrees, counter-clockwise on screen from
// the right, in (0, 360]: right 360, up 90, left 180, down 270.
double pointAngle(double x1, double y1, double x2, double y2);
// A vector of length `force` in the screen direction `angle` (degrees, as pointAngle).
pf::Vec2 forcesByAngle(double force, double angle);

// --- text
// The lines of `text` wrapped at `lineLength` bytes: an empty first line, then each paragraph.
std::vector<std::string> wrapLines(const std::string& text, int lineLength);
// A group of plain text lines: line k has its left edge at x = 0 and its centre at
// y = floor(1.3 x fontSize x k); line 0 is empty.
pf::GroupPtr wrappedText(const std::string& text, int lineLength, float fontSize = 12,
                         const std::string& font = "Helvetica", pf::Color color = {1, 1, 1, 1});

// The character state of entry `n` (counted from 1) of a text animation table
// (consts.InAnimations, consts.OutAnimations); the plain state when there is no such entry.
pf::CharState charStateOf(const std::vector<TextAnimPreset>& table, int n);

// A bitmap-font text centred at (x, y), lines centred, spacing -5 between characters and -4
// between lines, wrapped at `wrapWidth`, with a drop shadow; inserted into `group` when given
// and kept in the scene's fontTexts when a scene is given.
std::shared_ptr<pf::BitmapText> createFontText(const std::string& text, float x, float y, float wrapWidth = 512,
                                               const std::string& font = "FONT1", pf::Group* group = nullptr,
                                               GameScene* scene = nullptr);

// --- files
// The decoded JSON of folder + name in the resource folder; nothing when it cannot be read.
std::optional<pf::Json> readFileContent(const std::string& name, const std::string& folder);

// --- the page background: "bg" tinted (default consts.bgFillColor) on the content centre, and
// with `overlay` a multiply-blended overlay rectangle over the visible area. Gives the picture.
std::shared_ptr<pf::Image> createBG(pf::Group* group = nullptr, bool overlay = false,
                                    std::optional<pf::Color> color = std::nullopt);

// --- store links and mail
struct StoreRef {
    std::string ios;      // Apple store id
    std::string android;  // package id
};
// The store page of another app on this device's store.
std::string getStoreURL(const StoreRef& ref);
// The link of this game's rating page (openRateUsURL opens it 1 ms later, outside the event).
std::string rateUsURL();
void openRateUsURL();
// The support mail: recipient, subject and HTML body as the mail composer gets them.
pf::MailDef supportMail();
void openMail();

// --- popups. The two modal boxes sit on the stage above every scene and swallow every touch
// outside their buttons until closed; the returned outer group may be removed by the caller.
pf::GroupPtr messageBox(const BoxDef& def);
pf::GroupPtr purchasePopup(const BoxDef& def);
// A notice that drops in, stays 2 s and fades away; it blocks no touch. y: default the centre.
void notify(const std::string& title = "", const std::string& text = "", const std::string& text2 = "",
            std::optional<float> y = std::nullopt);
// The loading text of a group (null: the stage), replacing the one it shows: centred
// (shifted down by `shift`) or in the bottom-left corner of the visible area.
std::shared_ptr<pf::Text> showLoading(pf::Group* group, const std::string& key = "loading", bool centred = false,
                                      float shift = 0, std::optional<float> size = std::nullopt);
// The loading text a group shows now, or null.
std::shared_ptr<pf::Text> loadingText(const pf::Group* group);

// The keyboard path of the open modal boxes: on the key-up of "enter" the topmost box's OK is
// pressed, of "back" its Cancel when it has one. True when a box took the key.
bool modalKey(const pf::KeyEvent& e);
bool modalBoxOpen();

}  // namespace utils
