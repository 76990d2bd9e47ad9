// A server data-change notification, decoded: event code, record key, table
// name and, for inserts and updates, the changed record. Built on the stack
// in MessageData; key, text and record refer into the parameter, which lives
// only for that call.
#pragma once

#include <QString>

#include "mdx.h"

class TEventNciParse {
public:
    enum : int32_t { Inserted = 601, Updated = 602, Deleted = 603, Changed = 631 };

    // The caller has checked that the message kind is 10.
    explicit TEventNciParse(MDXCliParam* param);
    ~TEventNciParse();
    TEventNciParse(const TEventNciParse&) = delete;
    TEventNciParse& operator=(const TEventNciParse&) = delete;

    MDXCliParam* param;
    int32_t code = 0;
    const char* key = "";  // field 4 in place (UTF-8); "" when missing
    const char* text = ""; // field 5 in place; "" when missing
    QString table;         // Latin name parsed from field 5; empty when not parsed
    MDRType type;          // record type "NCI" of the packed record; empty otherwise
    MDRData record;        // header over the packed record of field 7 (no copy)

private:
    void parseTable(const char* bytes, int32_t length);
    void decodeRecord();
};
