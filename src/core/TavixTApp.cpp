#include "core/TavixTApp.h"

#include "core/Text.h"

namespace {
std::string_view LastComponent(std::string_view path) {
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}
}  // namespace

STR_MAILFOLDER CTavixTApp::MakeMailfolderNode(std::string_view path, int32_t accountId,
                                              std::string_view accountName) {
    STR_MAILFOLDER node;
    node.id = NextRecordId();
    node.accountId = accountId == -1 ? node.id : accountId;
    node.accountName = std::string(accountName);
    node.summaryPath = std::string(path);
    const bool longEnough = path.size() >= 4;
    if (longEnough && EndsWithNoCase(path, "msf")) {
        node.kind = KIND_MAILFOLDER;
        node.path = std::string(path.substr(0, path.size() - 4));
        std::string_view name = LastComponent(path);
        const size_t dot = name.rfind('.');
        node.displayName = std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
    } else if (longEnough && EndsWithNoCase(path, "sbd")) {
        node.kind = KIND_SUBFOLDERS;
        node.path = std::string(path);
        std::string_view name = LastComponent(path);
        node.displayName = std::string(name.size() >= 4 ? name.substr(0, name.size() - 4) : name);
    } else {
        node.kind = KIND_ACCOUNT;
        node.path = std::string(path);
        node.displayName = std::string(accountName);
    }
    return node;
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

void CTavixTApp::StartMessageRecord(STR_MESSAGE& m) {
    m.id = NextRecordId();
    m.originalId = 0;
    m.duplicateCount = 0;
    m.messageKey.clear();
    m.from.clear();
    m.subject.clear();
    m.to.clear();
    m.cc.clear();
    m.bcc.clear();
    m.dateText.clear();
    m.date = 0;
    m.messageId.clear();
    m.offset = 0;
    m.size = 0;
    m.statusOffset = 0;
    m.deleted = 0;
    m.signatureReady = 0;
    m.headersReady = 0;
    m.signature = {};
}

int CTavixTApp::CountCheckedMailfolders() const {
    int n = 0;
    for (const auto& node : mailfolderTable)
        if (node.kind == KIND_MAILFOLDER && node.checked == 1) ++n;
    return n;
}
