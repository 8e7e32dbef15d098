#pragma once
// Item-data roles that the screen kit reads from any list model.

#include <Qt>

namespace varnel {

enum ItemRole {
  // The QUuid of the record a row shows. Row actions (open, edit, archive)
  // carry this id, never the row number, so a reload that moves the rows
  // between a click and its action cannot redirect it to another record.
  RecordIdRole = Qt::UserRole + 64,
};

} // namespace varnel
