/*
 * Finds the journal record that Undo Last Action offers and carries out an undo. After the undo it
 * drops what the program held about the changed mailfolders and empties the scan driver's result
 * lists.
 */
#include "frontend/UndoFlow.h"

#include <algorithm>
#include <vector>

#include "core/TavixTApp.h"
#include "frontend/UndoText.h"
#include "scan/ScanDriver.h"

bool FindUndoOffer(const std::string& journalPath, STR_UNDO_RECORD& record) {
    std::vector<STR_UNDO_RECORD> records;
    if (!ReadUndoRecords(journalPath, records)) return false;
    // LastUndoableRecord yields only an id, empty when no record qualifies, so the full record is
    // then looked up by that id.
    const std::string id = LastUndoableRecord(records);
    if (id.empty()) return false;
    const auto found = std::find_if(records.begin(), records.end(), [&](const STR_UNDO_RECORD& r) { return r.id == id; });
    if (found == records.end()) return false;
    record = *found;
    return true;
}

STR_UNDO_OUTCOME UndoAndForget(CTavixTApp& app, CScanDriver& driver, const std::string& recordId,
                               const std::function<bool()>& thunderbirdRunning) {
    const STR_UNDO_OUTCOME outcome = UndoRecord(app, recordId, thunderbirdRunning);
    // The mailfolders are forgotten and the lists cleared whatever the outcome holds, a refusal
    // included.
    ForgetMailfoldersRead(app, outcome.changedMailfolders);
    driver.originals.clear();
    driver.duplicates.clear();
    return outcome;
}
