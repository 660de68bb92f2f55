#include "frontend/UndoText.h"

#include <algorithm>

#include "core/Text.h"

std::string UndoOutcomeText(const STR_UNDO_OUTCOME& o) {
    std::string text = "Undone: " + o.recordId + "\n" + "Messages restored: " + std::to_string(o.restored) + "\n";
    if (o.neverWiped > 0) text += "Messages that were never wiped: " + std::to_string(o.neverWiped) + "\n";
    if (o.copiesRemoved > 0 || o.copiesLeft > 0) text += "Transferred copies removed: " + std::to_string(o.copiesRemoved) + "\n";
    if (o.left > 0) text += "Messages left wiped: " + std::to_string(o.left) + "\n";
    if (o.copiesLeft > 0) text += "Transferred copies kept: " + std::to_string(o.copiesLeft) + "\n";
    for (const auto& path : o.changedMailfolders) text += "Changed: " + path + "\n";
    for (const auto& note : o.notes) text += "Left alone: " + note + "\n";
    return text;
}

void ForgetMailfoldersRead(CTavixTApp& app, const std::vector<std::string>& paths) {
    auto named = [&](const std::string& path) {
        return std::any_of(paths.begin(), paths.end(), [&](const std::string& p) { return PathsEqual(p, path); });
    };
    std::erase_if(app.messageTable, [&](const STR_MESSAGE& m) { return named(m.mailfolder->path); });
    for (auto& node : app.mailfolderTable)
        if (node.kind == KIND_MAILFOLDER && named(node.path)) node.parsed = 0;
}
