/*
 * Lookups over the application's mailfolder table. A new node takes its id from the shared record
 * sequence. A node can be found by id or by path, and the checked mailfolders can be counted. Each
 * lookup is a linear scan that copies the found node into the caller's out parameter and leaves
 * that parameter untouched when nothing matches.
 */
#include "core/TavixTApp.h"

#include "core/MailfolderNode.h"
#include "core/Text.h"

STR_MAILFOLDER CTavixTApp::MakeMailfolderNode(std::string_view path, int32_t accountId,
                                              std::string_view accountName) {
    return ::MakeMailfolderNode(recordIds, path, accountId, accountName);
}

bool CTavixTApp::FindMailfolderById(int32_t id, STR_MAILFOLDER& node) const {
    for (const auto& n : mailfolderTable)
        if (n.id == id) {
            node = n;
            return true;
        }
    return false;
}

bool CTavixTApp::FindMailfolderByPath(std::string_view path, STR_MAILFOLDER& node) const {
    // Path lookup goes through IndexOfMailfolder, so both compare with PathsEqual: exact on Linux,
    // ignoring ASCII case on Windows.
    const int i = IndexOfMailfolder(path);
    if (i < 0) return false;
    node = mailfolderTable[static_cast<size_t>(i)];
    return true;
}

int CTavixTApp::IndexOfMailfolder(std::string_view path) const {
    for (size_t i = 0; i < mailfolderTable.size(); ++i)
        if (PathsEqual(mailfolderTable[i].path, path)) return static_cast<int>(i);
    return -1;
}

int CTavixTApp::CountCheckedMailfolders() const {
    int n = 0;
    for (const auto& node : mailfolderTable)
        if (node.kind == KIND_MAILFOLDER && node.checked == 1) ++n;
    return n;
}
