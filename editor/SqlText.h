// The SELECT over the open table, its parent chain and the tables its links
// refer to, composed from the column records: each join nests in
// parentheses, a link table met again is joined once more under an alias.
#pragma once

#include <QList>
#include <QString>

#include "flData.h"

namespace SqlText {

QString select(const QList<flData>& columns, const QString& table);

} // namespace SqlText
