#pragma once
// The mbox reader: one sequential pass over a Thunderbird mailfolder file, one
// STR_MESSAGE per message. Reads only; never writes.
#include <cstdint>
#include <string_view>

#include "core/MboxFormat.h"
#include "core/Records.h"

class CTavixTApp;

// Appends one record per message in file order; returns the number appended, 0 when
// the file holds no separator line, -1 when it cannot be opened.
int ReadMailfolder(CTavixTApp& app, const STR_MAILFOLDER& node, MessageArray& out);

