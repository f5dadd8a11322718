#pragma once
// The values of a dataset's cells as held in memory, and the row being edited.

#include "fbclient/FbBlob.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// A blob in a row being edited: a stored blob's id, or new content.
struct BlobValue {
    std::optional<fb::BlobId> id;
    std::optional<std::string> content;
};
using CellValue = std::variant<std::monostate, std::int32_t, std::string, BlobValue>;

// The row being edited or inserted.
struct PendingRow {
    int row = 0;
    bool isNew = false;
    bool modified = false;
    bool refused = false; // a post found a column it writes changed by another connection
    std::vector<CellValue> values;
    std::vector<CellValue> old; // as read; for a new row, as started
};
