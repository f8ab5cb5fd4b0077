#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Audio.h"
#include "platform/Display.h"
#include "platform/Easing.h"
#include "platform/Timers.h"
#include "platform/Transitions.h"

namespace pf {

// One glyph of a bitmap font, in the content units of the font's 1x image.
struct BitmapGlyph {
    int frame = 0;        // frame of the font's sheet (1-based)
    float w = 0, h = 0;   // glyph rectangle size
    float ox = 0, oy = 0; // rectangle offset from the pen at the top of the line
    float adv = 0;        // pen advance
};

struct BitmapFont {
    std::string id;
    SheetPtr sheet;
    float lineHeight = 0, base = 0;
    float spaceWidth = 0;                 // advance of a blank, given at registration
    std::map<char, BitmapGlyph> glyphs;
    std::map<char, float> yOffsets;       // extra downward shift per character
    // The glyph of c (an upper- or lower-case stand-in when the font lacks that case); null
    // when the font has neither.
    const BitmapGlyph* glyph(char c) const;
};
using FontPtr = std::shared_ptr<const BitmapFont>;

// Registers a font from its metrics file (a path in the resource folder; the glyph image is
// the file the metrics name, beside it). False when the metrics or the image cannot be read.
// Registrations belong to the current runtime.
bool registerBitmapFont(const std::string& id, const std::string& metricsFile, float spaceWidth);
// Shifts one character of a registered font down by dy content units (negative: up).
void setBitmapFontCharOffset(const std::string& id, char c, float dy);
FontPtr bitmapFont(const std::string& id);

// A character pose relative to its rest pose: offsets in content units, scales as factors,
// rotation in degrees, alpha 0..1. Unset fields are the rest values (in) or left as they are
// (out). `time` ms and `easing` give the motion between this pose and the rest pose.
struct CharState {
    std::optional<float> x, y, xScale, yScale, rotation, alpha;
    double time = 500;
    Easing easing = Easing::OutQuad;
};

// The order in which characters start: "LEFT_RIGHT", "RIGHT_LEFT", "RANDOM", "ALL".
enum class CharOrder { LeftRight, RightLeft, Random, All };
CharOrder charOrderFromName(const std::string& name);  // LeftRight when unknown

struct CharAnimation {
    CharOrder order = CharOrder::LeftRight;
    CharState state;               // in: the pose characters come from; out: the pose they go to
    double startDelay = 0;         // ms before the first character starts
    double charDelay = 40;         // ms between the starts of neighbouring characters
    SoundHandle sound;             // played on any free channel as each character starts
    std::function<void(int index)> onChar;  // as each character starts (1-based, text order)
    std::function<void()> onComplete;       // when every character has arrived
    bool loop = false;             // start again after each completion
    bool restartOnChange = true;   // in: setText runs the animation again on the new text
    bool hideBefore = true;        // in: characters are invisible until they start
    bool removeWhenDone = false;   // remove the text after the completion
};

// A jitter of every character around its rest pose; ranges are the largest deviations.
struct WobbleDef {
    double frequency = 90;         // degrees of oscillation phase per 100 ms
    float rotation = 15;           // degrees
    float xScale = 0.25f, yScale = 0.25f;
    float x = 8, y = 16;           // content units
    double duration = 1000;        // ms; the characters settle back at the end
    bool removeWhenDone = true;
    std::function<void()> onComplete;
};

struct BitmapTextDef {
    std::string text;
    std::string font = "FONT1";
    float x = 0, y = 0;            // the centre of the text block
    float wrapWidth = 0;           // content units; 0 = break only at line breaks
    float charSpacing = 0;         // added to every advance
    float lineSpacing = 0;         // added between lines
    bool dropShadow = false;
    Vec2 shadowOffset{3, 3};
    Color shadowColor{0, 0, 0, 0.5f};
    Group* parent = nullptr;       // nullptr: the stage
};

// Text in a registered bitmap font, centred on its position with every line centred. Each
// character is a child group (its shadow and its glyph), animated on the runtime's clock;
// removing the text cancels every animation and timer of its characters.
class BitmapText : public Group {
public:
    explicit BitmapText(BitmapTextDef def);

    void setText(const std::string& text);
    const std::string& text() const { return m_def.text; }
    const FontPtr& font() const { return m_font; }
    void setDropShadow(bool on);

    // Starts the characters from `a.state` towards their rest pose, one by one.
    void animateIn(CharAnimation a);
    // Moves the shown characters from their pose to `a.state`, one by one.
    void animateOut(CharAnimation a);
    void stopAnimation();
    bool isAnimating() const { return m_anim.has_value(); }

    void wobble(WobbleDef w);
    void stopWobble();
    bool isWobbling() const { return m_wobble.has_value(); }

    // Stops everything and takes the text off the screen for good.
    void destroy();

    // Characters that have a glyph, in text order; `charAt` is 1-based, null out of range.
    int charCount() const { return int(m_chars.size()); }
    DisplayObject* charAt(int index) const;
    int lineCount() const { return m_lines; }

    // The laid-out block (rest poses), whatever the characters do.
    float width() const override { return m_w; }
    float height() const override { return m_h; }

private:
    struct Char {
        std::shared_ptr<Group> node;
        std::shared_ptr<Image> shadow, glyph;
        float x = 0, y = 0;   // rest position of the glyph's centre
    };
    struct Running {
        CharAnimation def;
        bool in = true;
        int pending = 0;
        uint64_t run = 0;
        std::vector<TimerId> timers;
        std::vector<TweenId> tweens;
    };
    struct Wobbling {
        WobbleDef def;
        int pending = 0;
        uint64_t run = 0;
        std::vector<TweenId> tweens;
    };
    void layout();
    void rest(const Char& c) const;
    void run(CharAnimation a, bool in);
    void startChar(int index, uint64_t run);
    void charArrived(uint64_t run);
    void cancelAnim();
    void cancelWobble();

    BitmapTextDef m_def;
    FontPtr m_font;
    std::vector<Char> m_chars;
    float m_w = 0, m_h = 0;
    int m_lines = 0;
    std::optional<Running> m_anim;
    std::optional<CharAnimation> m_lastIn;  // replayed by setText
    std::optional<Wobbling> m_wobble;
    uint64_t m_runs = 0;
};

// Makes a text and inserts it into def.parent (or the stage). Unknown fonts give an empty text.
std::shared_ptr<BitmapText> newBitmapText(const BitmapTextDef& def);

}  // namespace pf
