#include "CLiteModel.h"

CLiteModel::CLiteModel(QTextCodec* codec) : m_codec(codec) {}

void CLiteModel::Clear() {}
