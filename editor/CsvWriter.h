// Comma-separated values as spreadsheets read them: fields quoted when they
// hold a comma, a quote or a line break (quotes doubled), records ended by
// CR LF, UTF-8 after a byte-order mark so that Cyrillic is recognised.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QIODevice;

class CsvWriter {
public:
    explicit CsvWriter(QIODevice* out);
    ~CsvWriter();

    CsvWriter(const CsvWriter&) = delete;
    CsvWriter& operator=(const CsvWriter&) = delete;

    // Fields of one record; add them, then end the record.
    void addField(const QString& text);
    void endRecord();
    void writeRecord(const QStringList& fields);
    // Writes what is buffered; false once any write failed.
    bool flush();
    bool ok() const { return m_ok; }

    static QString quoted(const QString& text);

private:
    QIODevice* m_out;
    QString m_line;
    QByteArray m_buffer;
    bool m_firstField = true;
    bool m_ok = true;
};
