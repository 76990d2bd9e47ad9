// Saving folders and tables, and the schema requests.
#include "ZunTableConstructor.h"

void ZunTableConstructor::on_actSaveChanges_triggered() {}

void ZunTableConstructor::saveFolder() {}

void ZunTableConstructor::updateFolder() {}

void ZunTableConstructor::saveNewTable() {}

void ZunTableConstructor::saveOldTable() {}

bool ZunTableConstructor::createTable(const char*, MDArray*, MDArray*, MDArray*, MDXCliParam**) { return false; }

bool ZunTableConstructor::updateTable(const char*, MDArray*, MDArray*, MDArray*, MDXCliParam**) { return false; }

bool ZunTableConstructor::deleteTable(const char*, MDXCliParam**) { return false; }

void ZunTableConstructor::debugInfo1(const QString&, const CMDArray&) {}
