#pragma once

#include <ostream>

namespace fb {
class Attachment;
}

namespace tools {

// Writes the whole directory ordered by name as an aligned UTF-8 table, followed by a count line.
void printDirectory(fb::Attachment& att, std::ostream& out);

} // namespace tools
