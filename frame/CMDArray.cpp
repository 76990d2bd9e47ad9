#include "CMDArray.h"

#include <cstring>

CMDArray::CMDArray() { result = MDACreate(&array, 0); }

CMDArray::~CMDArray()
{
    if (array)
        MDADestroy(array);
}

CMDArray& CMDArray::operator=(MDArray* other)
{
    if (other && other != array) {
        if (array)
            MDADestroy(array);
        array = other;
        result = 0;
    } else {
        result = -3;
    }
    return *this;
}

MDKeyDesc CMDArray::MakeKeyDesc(const char* fields, int option)
{
    MDKeyDesc desc;
    std::memset(&desc, 0, sizeof desc);
    // A list of 384 bytes or more is cut there, without a terminator: the
    // flag byte after it stays zero.
    if (fields)
        std::memcpy(desc.fields, fields, strnlen(fields, sizeof desc.fields));
    desc.flag = 0;
    desc.option = option;
    return desc;
}

int CMDArray::KeyAdd(const char* fields, int option)
{
    const MDKeyDesc desc = MakeKeyDesc(fields, option);
    result = MDAKeyAdd(array, 1, &desc);
    return result;
}

void CMDArray::KeyLinkOnly()
{
    // A query that failed leaves an array without fields, on which no key can
    // be made; with its KeyLink field it gets key 0 and seeks find nothing,
    // as on an empty table.
    if (array && MDAFldCount(array) == 0) {
        MDRFieldDef keyLink;
        std::memset(&keyLink, 0, sizeof keyLink);
        std::strcpy(keyLink.name, "KeyLink");
        keyLink.type = MDR_TEXT;
        keyLink.size = 255;
        MDAFldAdd(array, 1, &keyLink);
    }
    KeyAdd("KeyLink", 0);
    // A refused removal would leave the count as it is: stop rather than spin.
    while (MDAKeyCount(array) > 1 && (result = MDAKeyDel(array, 0)) == 0) {
    }
}

int64_t CMDArray::RecPost(MDRData* rec)
{
    if (!rec || MDRArray(rec) != array)
        return 0;
    int64_t out = 0;
    result = MDARecPost(rec, &out);
    return out;
}

void CMDArray::GetVal(const MDRData* rec, const char* field, MDRVar& value) const
{
    const MDRField* f = MDRFldByName(array, field);
    if (!f) {
        value.type = MDR_NONE;
        return;
    }
    MDRGetVal(f, rec, &value);
}

void CMDArray::SetValF(MDRData* rec, int field, const MDRVar& value)
{
    MDRField* f = MDRFldByNum(array, static_cast<uint8_t>(field));
    if (!f)
        return;
    MDRSetVal(f, rec, &value);
    MDRSetUser(f, rec, 1);
}

void CMDArray::SetValF(MDRData* rec, const char* field, const MDRVar& value)
{
    MDRField* f = MDRFldByName(array, field);
    if (!f)
        return;
    MDRSetVal(f, rec, &value);
    MDRSetUser(f, rec, 1);
}
