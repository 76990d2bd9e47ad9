// Reads the constructor's schema caches: texts are Windows-1251 in the
// arrays and plain QStrings outside them.
#pragma once

#include <QString>

#include "CMDArray.h"

class QTextCodec;

class CacheReader {
public:
    CacheReader(const CMDArray& arr, QTextCodec* codec) : m_arr(arr), m_codec(codec) {}

    // A text field, decoded; empty when null or missing.
    QString text(const MDRData* rec, const char* field) const;
    // A boolean field; false when null or missing.
    bool boolean(const MDRData* rec, const char* field) const;
    // An integer field; 0 when null or missing.
    int integer(const MDRData* rec, const char* field) const;
    // True for a missing field and for a null value.
    bool isNull(const MDRData* rec, const char* field) const;

    // The first record in key order whose first key field holds value. A key
    // over more fields gets one more value that matches anything, as the
    // library's prefix seek takes it. pos gets the position or -1.
    MDRData* seek(int key, const QString& value, int* pos = nullptr) const;
    // The record whose two key fields hold a and b.
    MDRData* seek(int key, const QString& a, const QString& b) const;

    int count(int key = 0) const;
    MDRData* at(int key, int i) const;

private:
    const CMDArray& m_arr;
    QTextCodec* m_codec;
};
