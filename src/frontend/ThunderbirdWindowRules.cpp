/*
 * Picks, from the listed top-level windows, the ids of those owned by a Thunderbird process that
 * fit one guard mode (compose, dialog or main), keeping the input order.
 */
#include "frontend/ThunderbirdWindowRules.h"

#include "core/Text.h"

std::vector<uint32_t> SelectGuardWindows(const std::vector<STR_TOP_WINDOW>& windows, GuardMode mode,
                                         const std::set<int>& thunderbirdPids) {
    std::vector<uint32_t> chosen;
    for (const auto& w : windows) {
        // A pid of 0 means the owner is unknown, so such a window is skipped even if 0 were in the
        // set.
        if (w.pid == 0 || thunderbirdPids.count(w.pid) == 0) continue;
        if (w.title.empty() || EndsWithNoCase(w.title, " - Mozilla Firefox")) continue;
        // A dialog titled "Write:..." is taken only in dialog mode; compose and main both need a
        // non-dialog window, and main also excludes compose titles.
        const bool compose = w.title.rfind("Write:", 0) == 0;
        bool take = false;
        switch (mode) {
            case GUARD_COMPOSE: take = !w.dialog && compose; break;
            case GUARD_DIALOG: take = w.dialog; break;
            case GUARD_MAIN: take = !w.dialog && !compose && w.title.find("Thunderbird") != std::string::npos; break;
        }
        if (take) chosen.push_back(w.id);
    }
    return chosen;
}
