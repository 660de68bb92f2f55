#pragma once
// The mbox reader: one sequential pass over a Thunderbird mailfolder file, one
// STR_MESSAGE per message. Reads only; never writes.
#include <cstdint>
#include <functional>
#include <string_view>

#include "core/MboxFormat.h"
#include "core/Records.h"

class CRecordIds;

// Handed each message's record (complete: extent, status line, own id) and its header block:
// from its separator line up to and including the empty line that ends the block (all of the
// message when it has none). A caller takes what it needs from the header in the one read of
// the file. Not called for a message whose header block is not all there to hand (one that
// does not start with a separator line, or an outsized header block).
using HeaderBlockSeen = std::function<void(STR_MESSAGE& record, std::string_view headerBlock)>;

// Appends one record per message in file order; returns the number appended, 0 when
// the file holds no separator line, -1 when it cannot be opened.
// The file is read in up to `parts` parts at once, each from a separator line on (0: one
// part per 32 MiB, at most one per processor); the records are the same for any number of
// parts. seen may then be called from several threads at once, for different records.
int ReadMailfolder(CRecordIds& ids, const STR_MAILFOLDER& node, MessageArray& out,
                   const HeaderBlockSeen* seen = nullptr, size_t parts = 0);

