/*
 * Builds a node by checking the path's case-insensitive suffix, which must be at least four
 * characters long: "msf" makes a mailfolder, "sbd" makes a sub-folder directory, and anything else
 * makes an account named after accountName.
 */
#include "core/MailfolderNode.h"

#include "core/Text.h"

namespace {
std::string_view LastComponent(std::string_view path) {
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}
}  // namespace

STR_MAILFOLDER MakeMailfolderNode(CRecordIds& ids, std::string_view path, int32_t accountId, std::string_view accountName) {
    STR_MAILFOLDER node;
    node.id = ids.Next();
    // Under -1 the node is its own account: id 7 gets accountId 7.
    node.accountId = accountId == -1 ? node.id : accountId;
    node.accountName = std::string(accountName);
    node.summaryPath = std::string(path);
    const bool longEnough = path.size() >= 4;
    if (longEnough && EndsWithNoCase(path, "msf")) {
        node.kind = KIND_MAILFOLDER;
        node.path = std::string(path.substr(0, path.size() - 4));
        std::string_view name = LastComponent(path);
        const size_t dot = name.rfind('.');
        // The name is cut at its last dot, so "Inbox.msf" becomes "Inbox".
        node.displayName = std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
    } else if (longEnough && EndsWithNoCase(path, "sbd")) {
        node.kind = KIND_SUBFOLDERS;
        node.path = std::string(path);
        std::string_view name = LastComponent(path);
        // The last four characters are cut, so "Work.sbd" becomes "Work"; a shorter name stays
        // whole.
        node.displayName = std::string(name.size() >= 4 ? name.substr(0, name.size() - 4) : name);
    } else {
        node.kind = KIND_ACCOUNT;
        node.path = std::string(path);
        node.displayName = std::string(accountName);
    }
    return node;
}

