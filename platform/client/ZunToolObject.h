// Host tools: a unit of work against the server that runs to its end with
// Perform(false) and leaves its state.
#pragma once

#include <QBitArray>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVector>
#include <string>

#include "mdx.h"

class CZunCliMod;
class CZunCliSes;

enum class EZunToolState : int { idle = 0, running = 1, success = 2, failed = 3 };

// The array a tool fills: the handle first, then the last result code.
struct ZunToolArray {
    MDArray* array = nullptr;
    int result = 0;
};

class CZunToolObject : public QObject {
    Q_OBJECT
public:
    explicit CZunToolObject(CZunCliMod* module);
    ~CZunToolObject() override;

    // Runs the tool; async = false runs to the end before returning, true
    // runs it from the event loop. Either way finished() follows the run.
    void Perform(bool async);
    EZunToolState State() const { return m_state; }
    // Text of the last failure (for the log).
    QString ErrorText() const { return m_error; }
    // The server's own words of its last refusal, for the user; empty when
    // the server gave none (or did not answer).
    QString ReasonText() const { return m_reason; }
    CZunCliMod* Module() const { return m_module; }

signals:
    void finished(CZunToolObject* tool);

protected:
    // Does the work; returns the final state.
    virtual EZunToolState Run() = 0;
    void SetError(const QString& text) { m_error = text; }
    // The module's session; null (and the error set) when there is none.
    CZunCliSes* Session();
    // Runs a host tool with args (kept by the caller): on status 0 the packed
    // array of reply field 2 goes into result (an empty array is made when
    // result holds none). Failures set the error text.
    EZunToolState ExecTool(const char* tool, MDXCliParam* args, ZunToolArray& result);

private:
    void RunNow();

    CZunCliMod* m_module;
    EZunToolState m_state = EZunToolState::idle;
    QString m_error;
    QString m_reason;
};

// "GetTableView": the records of a table joined over its parent chain.
// Sent as: field 0 the table name (UTF-8), field 1 the number of keys N,
// fields 2..N+1 the keys (UTF-8).
class CZunToolGetTableView : public CZunToolObject {
    Q_OBJECT
public:
    explicit CZunToolGetTableView(CZunCliMod* module);
    ~CZunToolGetTableView() override;

    QString table;
    QSet<QString> keys; // empty = every record
    ZunToolArray result;

protected:
    EZunToolState Run() override;
};

// "RecByKey": the records whose key fields equal the given values.
// Sent as: field 0 the table name, field 1 the key number, and the array
// "_VALUES" with one record whose fields hold the values in order.
class CToolRecByKey : public CZunToolObject {
    Q_OBJECT
public:
    explicit CToolRecByKey(CZunCliMod* module);
    ~CToolRecByKey() override;

    std::string table;
    int keyNumber = 0;
    QVector<MDRVar> keyValues;
    QBitArray options;
    ZunToolArray result;

protected:
    EZunToolState Run() override;

private:
    bool BuildValues(MDArray* values) const;
};

// Fetches a file folder/name from the server ("FileGet") into a local path;
// when the server has no copy the local file stays as it is (state failed).
class CZunToolLoadFile : public CZunToolObject {
    Q_OBJECT
public:
    CZunToolLoadFile(CZunCliMod* module, const QString& localPath, const QString& folder, const QString& name);

    QString localPath;
    QString folder;
    QString name;

protected:
    EZunToolState Run() override;

private:
    EZunToolState WriteLocal(const QByteArray& bytes);
};

// A new GUID text: 32 hexadecimal characters from a strong random source.
QString GenGuid32();
