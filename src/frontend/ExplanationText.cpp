/*
 * Builds the readable explanation of two messages in one string stream: the verdict and its
 * reason, a location block for each side, the comparison settings in words, and then each row of
 * e.rows. Small local helpers turn name selections, integer switches, control characters and each
 * side's place into text. Rows are printed in the order given, and a section heading is written
 * again only when a row's section differs from the row before it.
 */
#include "frontend/ExplanationText.h"

#include "core/Text.h"

#include <sstream>

namespace {

// Names are joined with ", ", so {"From", "To"} gives "From, To". The list is shown only for
// OnlyListed and AllExceptListed, and any mode value other than the three named ones reads as
// "All".
std::string Selection(NameSelection mode, const std::vector<std::string>& names) {
    std::string list;
    for (const auto& name : names) list += (list.empty() ? "" : ", ") + name;
    switch (mode) {
        case NameSelection::None: return "None";
        case NameSelection::OnlyListed: return "Only these: " + list;
        case NameSelection::AllExceptListed: return "All except these: " + list;
        default: return "All";
    }
}

const char* OnOff(bool on) { return on ? "On" : "Off"; }
// An integer switch reads as on only at exactly 1, so 2 or -1 print "Off".
const char* OnOff(int value) { return OnOff(value == 1); }

// Line breaks inside a value shown as the two characters \r and \n, so a row stays one line.
std::string Visible(const std::string& text) {
    std::string out;
    // Tabs are escaped too, so "a\r\nb" prints as the six characters a\r\nb.
    for (char c : text) {
        if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else out.push_back(c);
    }
    return out;
}

std::string Where(const STR_EXPLAIN_SIDE& side) {
    // The first line is path:offset, and the lines after it are indented by three spaces so they
    // stay under the "A: " or "B: " that the caller writes in front.
    std::string text = side.ref.path + ":" + std::to_string(side.ref.offset) + "\n   ";
    if (side.inTree)
        text += "mailfolder \"" + side.displayName + "\" of the account \"" + side.accountName + "\"" +
                (side.checked ? "" : " (not checked in the tree)");
    else
        text += "not in the mailfolder tree: a mailfolder of its own, account unknown";
    // Any scanOrder other than 1 reads as "second".
    text += side.scanOrder == 1 ? "; a scan meets it first" : "; a scan meets it second";
    if (side.fromSummary) text += "; its record comes from the summary file";
    // Size and subject appear only when the side's record was read, and an empty subject is left
    // out.
    if (side.prepared) {
        text += "\n   " + std::to_string(side.record.size) + " bytes";
        if (!side.record.subject.empty()) text += ", Subject: " + UnfoldHeaderValue(side.record.subject);
    }
    if (!side.compared) text += "\n   not compared: " + side.notComparedReason;
    return text;
}

}  // namespace

std::string ExplanationText(const STR_EXPLANATION& e) {
    std::ostringstream out;
    const auto& s = e.settings;
    out << "Verdict: " << ExplainVerdictText(e.verdict) << "\n";
    out << "Reason: " << e.reason << "\n\n";
    out << "A: " << Where(e.sides[0]) << "\n";
    out << "B: " << Where(e.sides[1]) << "\n\n";
    out << "Comparison method: " << (s.method == ComparisonMethod::Light ? "Light" : "Standard") << "\n";
    if (s.method == ComparisonMethod::Light)
        out << "Message without Message-ID: "
                  << (s.lightAlternative == LightAlternative::CompareSizesAndHeaders ? "compare sizes and basic headers" : "skip the message") << "\n";
    out << "Headers compared: " << Selection(s.compareHeaders, s.headerNames) << "\n";
    out << "Attachments compared: " << Selection(s.compareAttachments, s.attachmentNames) << "\n";
    out << "Trim text: leading " << OnOff(s.trimTextLeading) << ", trailing " << OnOff(s.trimTextTrailing) << "\n";
    out << "Cross-Mailfolders Comparison: " << OnOff(CrossesMailfolders(s.crossScope)) << "\n";
    out << "Cross-Accounts Comparison: " << OnOff(CrossesAccounts(s.crossScope)) << "\n";
    std::string filters = s.filters;
    // The search goes on from at, which is safe because the inserted "\n   " holds no "\r\n", so
    // the loop ends and every filter line after the first is indented under "Filters:".
    for (size_t at = filters.find("\r\n"); at != std::string::npos; at = filters.find("\r\n", at))
        filters.replace(at, 2, "\n   ");
    out << "Filters: " << filters << "\n\n";
    out << "Marks: '*' differs and counts, '-' differs but does not count\n";

    // With one side unread there is nothing to mark: its values are simply missing.
    const bool both = e.sides[0].prepared && e.sides[1].prepared;
    std::string section;
    for (const auto& row : e.rows) {
        if (row.section != section) {
            section = row.section;
            out << "\n" << section << "\n";
        }
        // Equal rows, and every row when a side is unread, get a blank mark. Otherwise '*' means
        // the difference counts and '-' means it does not.
        const char mark = row.equal || !both ? ' ' : (row.counts ? '*' : '-');
        const std::string a = row.presentA ? Visible(row.a) : "(absent)";
        const std::string b = row.presentB ? Visible(row.b) : "(absent)";
        const std::string note = row.note.empty() ? "" : "  [" + row.note + "]";
        // There are three layouts: an equal row with both values present takes one line; with a
        // side unread, the present value is labelled "A:", or else "B:" is shown even when B is
        // also absent; otherwise the label is followed by A and B on their own indented lines.
        if (row.equal && row.presentA && row.presentB) {
            out << "  " << mark << " " << row.label << ": " << a << note << "\n";
        } else if (!both) {
            out << "  " << mark << " " << row.label << ": " << (row.presentA ? "A: " + a : "B: " + b) << note << "\n";
        } else {
            out << "  " << mark << " " << row.label << note << "\n";
            out << "      A: " << a << "\n";
            out << "      B: " << b << "\n";
        }
    }
    return out.str();
}
