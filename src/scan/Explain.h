#pragma once
// "Why is this a duplicate, and why is that one not?": two stored messages read and prepared
// exactly as a scan reads and prepares them, matched by the scan's own rules, with what fed
// each signature word laid side by side. The result is a plain record for any front end.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "compare/Signature.h"
#include "core/Records.h"
#include "scan/MessagePreparation.h"

class CTavixTApp;

// A stored message named by its mailfolder file and the offset of its separator line.
struct STR_STORED_MESSAGE_REF {
    std::string path;
    int64_t offset = 0;
};

enum class ExplainVerdict { Duplicates, Different, NotCompared };

// The settings that decide the comparison, as the scan uses them.
struct STR_EXPLAIN_SETTINGS {
    ComparisonMethod method = ComparisonMethod::Standard;
    NameSelection compareHeaders = NameSelection::None;
    std::vector<std::string> headerNames;
    NameSelection compareAttachments = NameSelection::None;
    std::vector<std::string> attachmentNames;
    int trimTextLeading = 0;
    int trimTextTrailing = 0;
    CrossScope crossScope = CrossScope::MailfoldersAndAccounts;
    LightAlternative lightAlternative = LightAlternative::SkipMessage;
    FilterMatch filterMatch = FilterMatch::Off;
    std::string filters;  // the scan summary's description of the filters
};

// One of the two messages.
struct STR_EXPLAIN_SIDE {
    STR_STORED_MESSAGE_REF ref;
    bool inTree = false;        // the mailfolder is a node of the tree
    bool accountKnown = false;  // false: a file outside the tree, its own mailfolder
    bool checked = false;       // checked in the tree (a scan of the checked mailfolders reads it)
    std::string accountName;
    std::string displayName;
    bool fromSummary = false;  // its record came from the summary file (UseMorkFiles), as a scan reads it
    bool found = false;     // a message of the mailfolder starts at the offset
    bool prepared = false;  // read, parsed and fingerprinted as a scan does
    bool passesFilters = false;
    bool compared = false;  // prepared, live and passing the filters: it takes part in a scan
    std::string notComparedReason;
    int scanOrder = 0;  // 1: a scan meets it first (it is the original when they match), 2: second
    STR_MESSAGE record;  // the record as the scan holds it after preparation
    STR_SIGNATURE_DETAIL detail;
    bool detailReady = false;
};

// One line of the side-by-side comparison.
struct STR_EXPLAIN_ROW {
    std::string section;  // "Signature", "Light", "Headers", "Text parts", "Attachments", "Embedded messages",
                          // or "Embedded message N: ..." one level down
    std::string label;
    bool presentA = false;
    bool presentB = false;
    std::string a;
    std::string b;
    bool equal = true;
    bool counts = false;  // takes part in the comparison under the method and settings
    std::string note;
};

struct STR_EXPLANATION {
    ExplainVerdict verdict = ExplainVerdict::NotCompared;
    std::string reason;
    STR_EXPLAIN_SETTINGS settings;
    std::array<STR_EXPLAIN_SIDE, 2> sides;  // in the order given: A, B
    std::vector<STR_EXPLAIN_ROW> rows;
};

// "duplicates", "different" or "not compared".
const char* ExplainVerdictText(ExplainVerdict verdict);
// "headerSum", "plainTextSum", ...
const char* SignatureWordName(int word);

// Explains how a scan with the application's settings and the given method decides on the two
// stored messages when it reads their mailfolders: each is read as a scan worker reads it
// (summary or mailfolder file, by UseMorkFiles), prepared with PrepareStoredMessage, filtered
// with PassesFilters and matched with the scan's COriginalsIndex. A mailfolder that is not a
// node of the tree counts as a mailfolder of its own with an account of its own. Reads only.
STR_EXPLANATION ExplainPair(CTavixTApp& app, const STR_STORED_MESSAGE_REF& a, const STR_STORED_MESSAGE_REF& b,
                            ComparisonMethod method);
