// Level files: read from the resource folder, completed for a play and played.
#include "fuzzWorld.h"
#include "levels/LevelBuilder.h"
#include "platform/Random.h"
#include "play/boardModel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string dir = fuzz::scratch() + "/levels";
    fuzz::writeInput("levels/" + LevelBuilder::levelFileName(1), data, size);
    const std::optional<LevelRecord> file = LevelBuilder::readLevelFile(dir, 1);
    if (!file) return 0;
    (void)LevelBuilder::taintCheck(*file);
    pf::Random rng(7);
    for (int diff : {1, 3}) {
        const LevelRecord level = LevelBuilder::completeLevel(*file, 1, 1, diff, LevelBuilder::kDefaultResFrames, rng);
        BoardModel board(level, diff);
        board.playStart();
        // A few moves of every kind over the whole board, as a player's touches would try them.
        for (int col = 1; col <= board.cols() && board.canAct(); ++col)
            for (int row = 1; row <= board.rows() && board.canAct(); ++row) {
                const CellPos c{col, row};
                if (board.kindAt(c) == 0) {
                    board.playPlacement(c, rng);
                } else {
                    board.playSwap(c, {col + 1, row});
                    board.playSwap(c, {col, row + 1});
                }
            }
        if (board.cols() > 0 && board.rows() > 0) board.playRemoveCandy({1, 1});
    }
    return 0;
}
