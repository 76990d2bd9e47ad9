// The stand-in SCADA server: schema and data tables in a real database, and
// the answers to every session attached to it. All calls are synchronous on
// the thread that owns the server.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class CZunCliSes;
struct MDArray;
struct MDXCliParam;

class ZunServer : public QObject {
    Q_OBJECT
public:
    explicit ZunServer(QObject* parent = nullptr);
    ~ZunServer() override;

    // Opens a database file, or ":memory:", creating the schema tables when
    // they are missing. False (see errorText) when the database cannot be used.
    bool open(const QString& path = QStringLiteral(":memory:"));
    bool isOpen() const;
    // True while the database has no table of its own (a new file).
    bool isEmpty() const;
    // Fills a database with the demo folders, tables and records, in one
    // transaction; false (and nothing kept) on failure.
    bool seedDemo();
    // The same when the database has no table of its own yet, checked and
    // filled in one exclusive transaction: a second process on the same new
    // file waits and then finds it filled. *made: this call filled it.
    bool seedDemoIfEmpty(bool* made = nullptr);
    QString errorText() const;
    // Every refused request is also logged here (besides qWarning).
    void setLogHandler(std::function<void(const QString&)> handler);
    // How long a statement waits for another process's lock on the file
    // before the request answers the timeout code; 5 s unless set.
    void setBusyTimeout(int ms);
    // Bounds of a read-only request (SqlRequest): a statement that runs
    // longer than the time limit is interrupted (30 s unless set), a result
    // of more rows than the row limit is refused (2,000,000 unless set).
    // Either way the request fails and the server goes on serving. A limit
    // of 0 or less is none.
    void setReadTimeLimit(int ms);
    void setReadRowLimit(int rows);

    // ---- the session side (CZunCliSes) ----
    // Codes: 0 success, else a code of the server error table; `text` says why.
    void attach(CZunCliSes* session);
    void detach(CZunCliSes* session);
    MDArray* sqlRequest(CZunCliSes* session, const QByteArray& sql, int* code);
    // Replies: field 0 status, field 2 data (on failure the text, also in field 3).
    MDXCliParam* packet(CZunCliSes* session, const QByteArray& name, const QByteArray& payload);
    MDXCliParam* request(CZunCliSes* session, const QByteArray& name, const MDXCliParam* request);
    MDXCliParam* tool(CZunCliSes* session, const QByteArray& name, const MDXCliParam* args);
    int blockBegin(CZunCliSes* session, QString* text);
    int sqlUpdate(CZunCliSes* session, const QByteArray& table, const QByteArray& packed, QString* text);
    int blockEnd(CZunCliSes* session, QString* text);
    int filePut(CZunCliSes* session, const QByteArray& folder, const QByteArray& name, const QByteArray& data,
                double time, QString* text);

public slots:
    // Delivers to this server's sessions what other servers on the same
    // database file committed since the last look; runs from the event loop
    // when the file changes.
    void checkSharedNotices();

private:
    void watchOthers(const QString& path);
    struct Impl;
    std::unique_ptr<Impl> d;
};
