/*
 * Fetches a field through CMDArray::GetVal and decodes its bytes by their stated length, so the
 * text needs no terminator.
 */
#include "RecordText.h"

#include <QTextCodec>

QString recordText(const CMDArray& arr, const MDRData* rec, const char* field, QTextCodec* codec)
{
    if (!rec)
        return QString();
    MDRVar v{};
    arr.GetVal(rec, field, v);
    if (v.isNull || (v.type != MDR_TEXT && v.type != MDR_MEMO) || !v.v.t.ptr)
        return QString();
    return codec->toUnicode(v.v.t.ptr, v.v.t.len);
}
