// The test host's leak tracker: numbers each block in the order of
// registration, so the record names blocks rather than addresses, and
// counts the blocks still registered.
#define GVMEMLEAK_BUILD
#include "host/gvMemLeak.h"

#include "tests/msvc/host/CallLog.h"
#include "tests/msvc/host/TestHooks.h"

namespace {

const int BLOCK_CAPACITY = 64;

struct Block {
    void* address;
    int number;  // from 1, in the order of registration
};

Block blocks[BLOCK_CAPACITY];
int blockCount = 0;
int lastNumber = 0;

}  // namespace

int kivMemLeak_Alloc(void* block, const char* file, int line) {
    ++lastNumber;
    if (blockCount < BLOCK_CAPACITY) {
        blocks[blockCount].address = block;
        blocks[blockCount].number = lastNumber;
        ++blockCount;
    }
    kivCallLog_Add("kivMemLeak_Alloc(block#%d, %s, %d)", lastNumber, file, line);
    return 1;
}

int kivMemLeak_AllocFailed(uint32_t size, const char* file, int line) {
    kivCallLog_Add("kivMemLeak_AllocFailed(%u, %s, %d)", (unsigned)size, file, line);
    return 1;
}

int kivMemLeak_Free(void* block) {
    for (int i = 0; i < blockCount; ++i) {
        if (blocks[i].address == block) {
            kivCallLog_Add("kivMemLeak_Free(block#%d)", blocks[i].number);
            blocks[i] = blocks[blockCount - 1];
            --blockCount;
            return 1;
        }
    }
    kivCallLog_Add("kivMemLeak_Free(unregistered block)");
    return 0;
}

int kivTestMemLeak_LiveBlocks(void) {
    return blockCount;
}
