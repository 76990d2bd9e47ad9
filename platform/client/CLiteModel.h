// Record model behind the property sheet: the records of one key, one per
// chain table, as the "LiteModel" packet delivers them. For now it only keeps
// its codec and can be emptied.
#pragma once

class QTextCodec;

class CLiteModel {
public:
    explicit CLiteModel(QTextCodec* codec);

    QTextCodec* codec() const { return m_codec; }
    void Clear();

private:
    QTextCodec* m_codec;
};
