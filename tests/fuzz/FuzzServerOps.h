// The layout of a fuzz input for the server: up to kMaxOps requests in a
// row, each an op byte and its arguments (FuzzBytes.h). Names are picked by a
// byte from the names the server knows; a byte past them takes a chunk as
// the name instead. Arrays go in packed; an attachment that does not unpack
// is left out.
#pragma once

#include <cstdint>

namespace zfuzz {

enum ServerOp : uint8_t {
    OpSelect,    // sql chunk
    OpPacket,    // name pick, payload chunk
    OpRequest,   // name pick, table chunk, mask byte, then _TBL, _TABLES, _FIELDS chunks per mask bit
    OpRecByKey,  // table chunk, key number i32, _VALUES chunk
    OpTableView, // table chunk, key count i32, byte n, then n key chunks
    OpBlockBegin,
    OpUpdate,    // table chunk, packed chunk
    OpBlockEnd,
    OpFilePut,   // folder chunk, name chunk, data chunk, time f64
    OpTool,      // name chunk, byte (0: no arguments), table chunk
    OpSelectWords, // byte n, then n bytes, each a word of kSqlWords: a select put together
    ServerOps
};
constexpr int kMaxOps = 8;
constexpr uint8_t kRawName = 0xFF;

constexpr const char* kPackets[] = {"TableStructure", "TableRecords", "RecByKeyLink", "RecByKey",
                                    "LiteModel",      "LinkFind",     "FileGet"};
constexpr int kPacketCount = sizeof kPackets / sizeof kPackets[0];
constexpr const char* kRequests[] = {"TBL_CREATE", "TBL_CHANGE", "TBL_DELETE"};
constexpr int kRequestCount = sizeof kRequests / sizeof kRequests[0];
constexpr const char* kAttachments[] = {"_TBL", "_TABLES", "_FIELDS"};

// Words that make selects of the demo tables more often than random bytes do.
constexpr const char* kSqlWords[] = {
    "select", "*", "from", "where", "and", "or", "not", "null", "is", "=", "<", ">", "+", "-", "/", "(", ")", ",",
    ";", "--", "order", "group", "by", "having", "limit", "offset", "join", "left", "on", "as", "union", "all",
    "distinct", "count(*)", "max(", "min(", "sum(", "avg(", "length(", "cast(", "integer", "real", "text", "blob",
    "case", "when", "then", "else", "end", "in", "like", "between", "exists", "with", "values", "0", "1", "-1", "2",
    "3", "2147483647", "2147483648", "-2147483649", "3000000000", "9223372036854775807", "1e12", "1.5", "1e308",
    "0.0", "'x'", "'текст'", "''", "x'00ff'", "\"\"", "\"KeyLink\"", "Substation", "IdentifiedObject", "Equipment",
    "Breaker", "Measurement", "Tables", "Fields", "TablesType", "FieldsType", "KeyLink", "name", "voltage", "region",
    "ClassName", "description", "state", "substation", "installed", "photo", "ratedCurrent", "vacuum", "feeder",
    "locId", "equipment", "value", "unit", "note", "nameLat", "nameLoc", "parent", "pos", "TablesKey",
    "FieldsTypeKey", "param", "sqlite_master", "__ZunFiles", "a", "b", "a.KeyLink", "b.KeyLink", "a.equipment"};
constexpr int kSqlWordCount = sizeof kSqlWords / sizeof kSqlWords[0];

} // namespace zfuzz
