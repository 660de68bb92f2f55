/*
 * Builds the status-pane texts shown after the lists change outside a scan: the result counts with
 * the number wiped, the outcome of a wipe or transfer from the lists, and where Transfer sends
 * duplicates, looked up in the application's mailfolder tree.
 */
#include "frontend/StatusPaneTexts.h"

#include "core/TavixTApp.h"
#include "scan/ScanDriver.h"
#include "scan/ScanTexts.h"

std::string ResultsPaneText(const MessageArray& originals, const MessageArray& duplicates) {
    size_t wiped = 0;
    // Only duplicates whose deleted flag is exactly 1 count; e.g. 3 such among 5 duplicates add "
    // 3 wiped." to the counts text.
    for (const STR_MESSAGE& m : duplicates) wiped += m.deleted == 1;
    std::string text = ResultCountsText(originals.size(), duplicates.size());
    // Appended a piece at a time: GCC 12 at -O3 takes " " + to_string(...) for an overlapping copy.
    if (wiped > 0) text.append(" ").append(std::to_string(wiped)).append(" wiped.");
    return text;
}

std::string ListActionStatusText(bool transfer, size_t changed, size_t selected, const std::string& destinationName) {
    // Example: a transfer of 1 of 1 to "Archive" gives "Transferred 1 of 1 selected duplicate to
    // Archive."; the plural follows selected, not changed.
    std::string text = (transfer ? "Transferred " : "Wiped ") + std::to_string(changed) + " of " + std::to_string(selected) +
                       " selected duplicate" + (selected == 1 ? "" : "s");
    if (transfer && !destinationName.empty()) text += " to " + destinationName;
    return text + ".";
}

std::string DestinationStatusText(const CTavixTApp& app) {
    if (app.settings.actionOnDuplicates != ScanAction::Transfer) return {};
    STR_MAILFOLDER destination;
    // An empty path, a path the tree does not hold and a node that is not a mailfolder all give
    // the same notice.
    if (app.settings.fullPathDestination.empty() || !app.FindMailfolderByPath(app.settings.fullPathDestination, destination) ||
        destination.kind != KIND_MAILFOLDER)
        return " Transfer to: no mailfolder chosen yet.";
    return " Transfer to: " + destination.displayName + " (" + destination.accountName + ").";
}
