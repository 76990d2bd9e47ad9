// The packed forms of an array and of a single record.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "mdx_array.h"

namespace zmdx {

// Packed size in bytes, written into buf when cap suffices; negative on error.
int64_t packArray(const Body& b, char* buf, int64_t cap);
int64_t packRecord(const Body& b, const Rec* r, char* buf, int64_t cap);

// Skip: the keys are read and checked, and dst gets none (for a reader that
// only walks the records in their stored order).
enum class UnpackKeys { Build, Skip };

// Replaces dst's content after checking all of the bound bytes it reads.
// With own set, p is a malloc'd buffer that dst takes over on success, its
// texts pointed into rather than copied.
int unpackArray(MDArray* dst, const char* p, size_t bound, int mode, char* own = nullptr,
                UnpackKeys keys = UnpackKeys::Build);

// The finished bytes of a record-by-record packer (MDXPackOpen), taken
// from it: malloc'd, *len of them and a zero byte.
char* finishPack(MDXPackOut* out, int32_t* len);

// Bytes the header of a packed form claims; 0 when it is not one.
size_t claimedLength(const char* p);
// Bound of a pointer handed out as a parameter text, else the header's claim.
size_t boundOf(const char* p);

// A header over a packed record.
int pointRecord(MDRData* h, const char* p, size_t bound);
bool isPackedHeader(const MDRData* h);
int packedFieldCount(const MDRData* h);
int packedValue(const MDRData* h, int n, MDRVar* v);
int packedUser(const MDRData* h, int n, bool* on);
void packedFields(const MDRData* h, std::vector<std::unique_ptr<MDRField>>& out);

} // namespace zmdx
