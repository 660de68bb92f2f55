#pragma once
// A new mailfolder node from the path that names it: a summary file ("….msf") is a
// mailfolder (the file beside it without the extension), a "….sbd" directory holds
// sub-folders, anything else is an account directory.
#include <cstdint>
#include <string_view>

#include "core/RecordIds.h"
#include "core/Records.h"

// The node takes the next id; accountId -1 makes it its own account.
STR_MAILFOLDER MakeMailfolderNode(CRecordIds& ids, std::string_view path, int32_t accountId, std::string_view accountName);
