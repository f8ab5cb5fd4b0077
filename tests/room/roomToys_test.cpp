#include <cstdint>
#include <cstring>

#include "room/roomEnv.h"

namespace {

class RoomToysTest : public roomenv::RoomTest {
protected:
    uint64_t hash = 1469598103934665603ull;
    void mix(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        for (int i = 0; i < 4; ++i) {
            hash ^= (bits >> (8 * i)) & 0xff;
            hash *= 1099511628211ull;
        }
    }
    void mixRoom(const RoomPage& r) {
        mix(r.shelf->x);
        for (const ToyCard& c : r.toyGrps) mix(c.group->rotation), mix(c.group->x), mix(c.group->y);
        for (const auto& t : r.toys) mix(t->image->x), mix(t->image->y), mix(t->image->xScale);
    }

    // A fixed session: purchases from swinging cards, a swipe between them, hops and a drag.
    uint64_t session() {
        hash = 1469598103934665603ull;
        go("plain");
        support::freshSave(saveFile());
        DBManager.loadGame();
        character.totalxp = 2000;
        pf::random().setSeed(42);
        RoomPage* r = openRoom();
        for (const char* key : {"candy1", "candy2", "candy3"}) {
            r->buy(*r->card(key));
            rt->advance(150);  // the next card is still swinging from the last one's drop
            mixRoom(*r);
            while (r->busy) rt->advance(16);
        }
        r->swipe(-40);
        rt->advance(450);
        r->buy(*r->card("candy6"));
        while (r->busy) rt->advance(16);
        for (const auto& t : r->toys) {
            const pf::Vec2 c{t->image->x, t->image->y};
            tap(c.x, c.y);
            rt->advance(37);
        }
        rt->advance(500);
        mixRoom(*r);  // mid-hop
        drag({r->toys[0]->image->x, r->toys[0]->image->y}, {500, 420});
        rt->advance(4000);
        mixRoom(*r);
        for (const auto& t : r->toys) EXPECT_FALSE(t->hopping || t->dropping);
        return hash;
    }
};

// Like Box2D's own cross-platform check: the same purchases, swipes, taps and drags on the
// virtual clock come to rest in the same places, bit for bit, run after run.
TEST_F(RoomToysTest, TheSameSessionComesToRestInTheSamePlaces) {
    const uint64_t first = session();
    const uint64_t second = session();
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, 0xe8ae9c75a837947aull) << std::hex << first;
}

}  // namespace
