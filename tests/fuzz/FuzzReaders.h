// The readers of the packed-array target, picked by the first byte of an
// input (modulo their count); the seeds are written for each in turn.
#pragma once

namespace zfuzz {

enum ArrayReader {
    ByLength,          // MDXArrayUnPackN, mode 1
    ByLengthKeepFlags, // mode 3
    FieldsOnly,        // mode 0
    ByParamText,       // MDXArrayUnPack of a parameter text
    FromParam,         // MDXArrayUnPackFrom, the parameter's buffer taken over
    NoKeys,            // MDXArrayUnPackNoKeys: the keys checked, none built
    ServerIn,          // the server's reader of client arrays
    LiteModelReply,    // the client's reader of a "LiteModel" reply: arrays in a row
    ArrayReaders
};

} // namespace zfuzz
