// Record lists: plain C arrays of record pointers that the caller may read directly.
#include <cstdlib>
#include <cstring>

#include "mdx.h"

extern "C" {

// ---- record lists ----

void MDLInit(MDList* list)
{
    if (!list)
        return;
    // The old pointer is overwritten, not freed, so a list that already holds a block has to go
    // through MDLClear.
    list->recs = nullptr;
    list->count = 0;
    list->capacity = 0;
}

// Frees the pointer array only; the records it points to are left alone.
void MDLClear(MDList* list)
{
    if (!list)
        return;
    std::free(list->recs);
    MDLInit(list);
}

namespace {
bool reserveList(MDList* list, int32_t n)
{
    if (n <= list->capacity)
        return true;
    // A failed realloc keeps the old block valid, so the list is changed only after the check.
    void* p = std::realloc(list->recs, size_t(n) * sizeof(MDRData*));
    if (!p)
        return false;
    list->recs = static_cast<MDRData**>(p);
    list->capacity = n;
    return true;
}
} // namespace

// Entries already in the list are set to null too, not just the added ones.
int MDLCount(MDList* list, int n)
{
    if (!list || n < 0)
        return -2;
    if (!reserveList(list, n))
        return -1;
    for (int i = 0; i < n; ++i)
        list->recs[i] = nullptr;
    list->count = n;
    return 0;
}

int MDLAdd(MDList* list, MDRData* rec)
{
    if (!list)
        return -2;
    if (list->count == list->capacity) {
        // 0x3FFFFFFF doubles to 0x7FFFFFFE; one more would overflow int32_t.
        if (list->capacity > 0x3FFFFFFF)
            return -1;
        if (!reserveList(list, list->capacity ? list->capacity * 2 : 16))
            return -1;
    }
    list->recs[list->count++] = rec;
    return 0;
}

// Drops the first match only, so a record added twice stays listed once.
int MDLRemove(MDList* list, MDRData* rec)
{
    if (!list)
        return -2;
    for (int i = 0; i < list->count; ++i)
        if (list->recs[i] == rec) {
            // Keeps the order: with 5 entries and i = 1, three pointers move down.
            std::memmove(list->recs + i, list->recs + i + 1, size_t(list->count - i - 1) * sizeof(MDRData*));
            --list->count;
            return 0;
        }
    return -2;
}

} // extern "C"
