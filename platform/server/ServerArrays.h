// Data arrays on the server side: building result arrays, packing them, and
// reading the arrays that clients send.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include "ServerCore.h"

class QSqlQuery;

namespace zunsrv {

struct OutCol {
    QString name;
    uint8_t type = MDR_TEXT;
    int size = 0;
    QString table; // the table it was read from, when known: named when a value does not fit
};

// An array being built; destroyed with the builder unless taken.
class ArrayOut {
public:
    ArrayOut() = default;
    ~ArrayOut();
    ArrayOut(const ArrayOut&) = delete;
    ArrayOut& operator=(const ArrayOut&) = delete;

    Status define(const QVector<OutCol>& cols);
    int fieldCount() const { return m_fields.size(); }
    uint8_t type(int col) const { return m_types.at(col); }

    // A new record; set its fields, then post it.
    MDRData* begin();
    bool set(MDRData* rec, int col, const MDRVar& value, bool user = false);
    bool post(MDRData* rec);
    // Appends the current row of a query: column i of the query into field i.
    bool appendRow(const QSqlQuery& q, bool user = false);
    // As appendRow; the stored record, or null.
    MDRData* appendRowRecord(const QSqlQuery& q, bool user = false);
    // Why the last appendRow failed; rowFailedColumn() is the column whose
    // value the field's type cannot hold, -1 when none was.
    Status rowFailure() const;
    int rowFailedColumn() const { return m_failedColumn; }
    // Key 0 "KeyLink" (unique), added once the records are in so that it is sorted once.
    bool addKeyLink();
    // A record of one value per field, posted.
    bool appendValues(const MDRVar* values);

    QByteArray pack() const;
    QByteArray packRecord(const MDRData* rec) const;
    MDArray* array() const { return m_arr; }
    MDArray* take();
    // No array any more: define() starts afresh.
    void reset();

private:
    MDArray* m_arr = nullptr;
    QVector<MDRField*> m_fields;
    QVector<uint8_t> m_types;
    QVector<OutCol> m_cols;
    int m_failedColumn = -1;
    QString m_failedValue;
};

// A result written straight into its packed form, record by record, with
// key 0 "KeyLink" (unique): no array is built only to be packed.
class PackOut {
public:
    PackOut() = default;
    ~PackOut();
    PackOut(const PackOut&) = delete;
    PackOut& operator=(const PackOut&) = delete;

    Status define(const QVector<OutCol>& cols);
    bool appendValues(const MDRVar* values);
    // Moves the packed bytes into text field n of p; the builder is empty after.
    bool moveInto(MDXCliParam* p, int n);

private:
    MDXPackOut* m_out = nullptr;
};

// An array a client sent, unpacked without its keys: its records are read in
// the order the client stored them, so the keys it declares cost nothing.
// Destroyed with the reader.
class ArrayIn {
public:
    ArrayIn() = default;
    ~ArrayIn();
    ArrayIn(const ArrayIn&) = delete;
    ArrayIn& operator=(const ArrayIn&) = delete;

    // -4 for a garbled buffer.
    Status unpack(const QByteArray& packed);
    // The attachment `name` of a request; -2 when it is missing, -4 when garbled.
    Status fromParam(const MDXCliParam* param, const char* name);

    int fieldCount() const;
    QString fieldName(int col) const;
    int field(const QString& name) const; // -1 when absent
    int recordCount() const;
    const MDRData* record(int i) const;
    MDRVar value(const MDRData* rec, int col) const; // type 0 when unreadable
    bool isUser(const MDRData* rec, int col) const;
    uint32_t flags(const MDRData* rec) const { return rec ? rec->flags : 0; }

private:
    MDArray* m_arr = nullptr;
};

// Reply parameters: field 0 the status, field 2 the data; a failure carries
// its text in fields 2 and 3.
MDXCliParam* makeReply(int status, const QByteArray& data = QByteArray());
MDXCliParam* makeFailure(const Status& st);
// A session parameter's text field as bytes; empty when missing.
QByteArray paramText(const MDXCliParam* p, int n, bool* present = nullptr);

} // namespace zunsrv
