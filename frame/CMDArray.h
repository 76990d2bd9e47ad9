// Owner of one data array and the result code of the last call made on it.
// Standard layout with the array handle first: the host's grid reads the
// handle through a CMDArray pointer, so a reloaded cache is seen at once.
#pragma once

#include <cstdint>

#include "mdx.h"

class CMDArray {
public:
    MDArray* array = nullptr;
    int32_t result = 0;

    CMDArray();
    ~CMDArray();
    CMDArray(const CMDArray&) = delete;
    CMDArray& operator=(const CMDArray&) = delete;

    // Takes over a new array (from a query or a reply); null or the array
    // already held leaves the held one in place and sets result -3.
    CMDArray& operator=(MDArray* other);

    int KeyAdd(const char* fields, int option);
    // The key convention: "KeyLink" becomes key 0 and every older key goes.
    void KeyLinkOnly();
    int64_t RecPost(MDRData* rec);
    void GetVal(const MDRData* rec, const char* field, MDRVar& value) const;
    void SetValF(MDRData* rec, int field, const MDRVar& value);
    void SetValF(MDRData* rec, const char* field, const MDRVar& value);

    // Key descriptor as MDAKeyAdd takes it: the list cut at 384 bytes.
    static MDKeyDesc MakeKeyDesc(const char* fields, int option);
};
