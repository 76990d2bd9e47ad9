// One flagged change record of a data array as the server takes it: every
// value written is marked as set; texts go in as Windows-1251; a field the
// array does not have is skipped.
#pragma once

#include <QString>

#include "CMDArray.h"

class QTextCodec;

class ChangeRecord {
public:
    ChangeRecord(CMDArray& arr, uint32_t flags, QTextCodec* codec);
    ~ChangeRecord();
    ChangeRecord(const ChangeRecord&) = delete;
    ChangeRecord& operator=(const ChangeRecord&) = delete;

    ChangeRecord& text(const char* field, const QString& value);
    // An empty text goes as a null.
    ChangeRecord& textOrNull(const char* field, const QString& value);
    ChangeRecord& boolean(const char* field, bool value);
    ChangeRecord& integer(const char* field, int value);
    // Stores the record in its array; a record never posted is discarded.
    bool post();

private:
    void set(const char* field, const MDRVar& value);

    CMDArray& m_arr;
    QTextCodec* m_codec;
    MDRData* m_rec;
};
