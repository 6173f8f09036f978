// Stand-in leak tracker: remembers each registered block with its source
// place, so the host can see what is still held (and by whom) at the end.
#define GVMEMLEAK_BUILD
#include "host/gvMemLeak.h"

#include <stdio.h>

#include "sdk/engine/StandIn.h"

namespace {

const int BLOCK_CAPACITY = 256;

struct Block {
    void* address;
    const char* file;  // the plug-in's text, valid while it is loaded
    int line;
};

Block blocks[BLOCK_CAPACITY];
int blockCount = 0;

}  // namespace

int kivMemLeak_Alloc(void* block, const char* file, int line) {
    if (blockCount == BLOCK_CAPACITY) {
        return 0;
    }
    blocks[blockCount].address = block;
    blocks[blockCount].file = file;
    blocks[blockCount].line = line;
    ++blockCount;
    return 1;
}

int kivMemLeak_AllocFailed(uint32_t size, const char* file, int line) {
    fprintf(stderr, "memory: %u bytes for %s, line %d, not given\n", (unsigned)size, file, line);
    return 1;
}

// The block is still valid here; the plug-in gives it back after the call.
int kivMemLeak_Free(void* block) {
    for (int i = 0; i < blockCount; ++i) {
        if (blocks[i].address == block) {
            blocks[i] = blocks[--blockCount];
            return 1;
        }
    }
    fprintf(stderr, "memory: a block freed that was never registered\n");
    return 0;
}

int kivStandIn_LiveBlocks(void) {
    for (int i = 0; i < blockCount; ++i) {
        fprintf(stderr, "memory: still held, from %s line %d\n", blocks[i].file, blocks[i].line);
    }
    return blockCount;
}
