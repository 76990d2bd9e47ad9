#include "ZunTableConstructor.h"

ZunTableConstructor::ZunTableConstructor(CZunCliApp* app) : CZunCliMod(app) {}

ZunTableConstructor::~ZunTableConstructor() = default;

bool ZunTableConstructor::ModuleStart() { return true; }

bool ZunTableConstructor::ModuleStop() { return CZunCliMod::ModuleStop(); }

void ZunTableConstructor::MessageOn() { MessageGet(); }

bool ZunTableConstructor::MessageData(MDXCliParam*) { return true; }

void ZunTableConstructor::slot_popMessageBoxClicked(QAbstractButton* button)
{
    CZunCliMod::slot_popMessageBoxClicked(button);
}
