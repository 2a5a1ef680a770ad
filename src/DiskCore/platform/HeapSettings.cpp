#include "platform/HeapSettings.h"

#include <malloc.h>

void HeapSettings::applyAtStart() {
    // A few heaps for all threads. By default each thread that allocates gets a heap of its own, up to eight
    // for each core, and keeps in it what it freed: the scan's walkers and the duplicate finder's readers
    // each leave theirs holding the room of their largest moment (a folder of many thousands of entries, a
    // batch of rows), a tenth of the program's memory on a system folder. Shared by a few threads, that room
    // is used again. One heap for all makes the walkers wait on its lock; four cost the scan no measurable
    // time.
    ::mallopt(M_ARENA_MAX, heaps);
}
