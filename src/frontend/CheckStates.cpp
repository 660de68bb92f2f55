/*
 * Binds the tree's save and load hooks to the Stats file of the data folder; the path is built
 * once and captured by value, so a later change to dataFolder does not move it.
 */
#include "frontend/CheckStates.h"

#include "core/TavixTApp.h"
#include "storage/DataFiles.h"

void ConnectCheckStates(CMailfolderTree& tree, const std::string& dataFolder) {
    const std::string stats = dataFolder + kStatsFileName;
    tree.saveCheckStates = [stats](const CTavixTApp& a) { SaveCheckStates(a.mailfolderTable, stats); };
    tree.loadCheckStates = [stats](CTavixTApp& a) { LoadCheckStates(a.mailfolderTable, stats); };
}
