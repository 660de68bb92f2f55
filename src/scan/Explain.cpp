/*
 * Explains why a scan would or would not treat two stored messages, A and B, as duplicates.
 * ExplainPair reads each mailfolder once as a scan worker reads it, prepares and filters each side
 * with the scan's own routines, and orders the two as a scan meets them. BuildRows then lays out
 * side-by-side rows of signature words, Light-method values, headers, text parts, attachments and
 * embedded messages. Finally the scan's matching index decides the verdict, and the reason text is
 * drawn from the sides' notes, a scope probe with a twin message, or the first counting row that
 * differs.
 */
#include "scan/Explain.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <utility>

#include "compare/Filters.h"
#include "core/MboxFormat.h"
#include "core/TavixTApp.h"
#include "platform/FileIo.h"
#include "core/Text.h"
#include "scan/Matching.h"
#include "scan/ScanDriver.h"
#include "scan/ScanWorkers.h"

namespace {

// Indexed by side number: 0 is A, 1 is B.
constexpr const char* kSideName[2] = {"A", "B"};

std::string Hex8(uint32_t word) {
    char text[9];
    // Always eight uppercase hex digits, so 0xABC prints as 00000ABC.
    std::snprintf(text, sizeof text, "%08X", word);
    return text;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Succeeds only when ReadAt returns exactly the requested length; a negative length fails before
// any read.
bool PreadAll(CFile& file, std::string& out, int64_t at, int64_t length) {
    if (length < 0) return false;
    out.assign(static_cast<size_t>(length), '\0');
    return file.ReadAt(at, out.data(), length) == length;
}

// Collects every setting that shapes the verdict, taking scope and Light alternative from the same
// match rules the scan uses; filters read "None" when none apply.
STR_EXPLAIN_SETTINGS SettingsOf(const CTavixTApp& app, ComparisonMethod method) {
    const CAppSettings& s = app.settings;
    STR_EXPLAIN_SETTINGS out;
    out.method = method;
    out.compareHeaders = s.compareHeaders;
    out.headerNames = app.headerNames;
    out.compareAttachments = s.compareAttachments;
    out.attachmentNames = app.attachmentNames;
    out.trimTextLeading = s.trimTextLeading;
    out.trimTextTrailing = s.trimTextTrailing;
    const STR_MATCH_RULES rules = MatchRulesOf(app, method);
    out.crossScope = rules.scope;
    out.lightAlternative = rules.lightAlternative;
    out.filterMatch = s.filterMatch;
    out.filters = FiltersApply(app) ? DescribeFilters(app) : "None";
    return out;
}

// The rules as the scan driver builds them from the settings.
STR_MATCH_RULES RulesOf(const STR_EXPLAIN_SETTINGS& s) {
    // Only method, scope and Light alternative are set here; every other field keeps its default.
    STR_MATCH_RULES rules;
    rules.method = s.method;
    rules.scope = s.crossScope;
    rules.lightAlternative = s.lightAlternative;
    return rules;
}

// One filter in the words of the scan summary ("Subject contains: x").
std::string FilterText(const STR_FILTER& filter) {
    // The describer's text is taken to hold the item on a line starting "\r\n "; the text between
    // that and the next "\r\n" is kept, so "head\r\n item\r\n" gives "item", and text without such
    // a line is returned whole.
    std::string text = DescribeFilters(FilterArray{filter}, FilterMatch::Any);
    const size_t start = text.find("\r\n ");
    if (start == std::string::npos) return text;
    const size_t end = text.find("\r\n", start + 3);
    return text.substr(start + 3, end == std::string::npos ? std::string::npos : end - start - 3);
}

std::string FilteredOutReason(const CTavixTApp& app, const STR_MESSAGE& m) {
    // Under All, the first filter the message misses is named; otherwise, or when no filter
    // reports a miss, the Any wording is used.
    if (app.settings.filterMatch == FilterMatch::All) {
        for (const auto& filter : app.filters)
            if (EvaluateFilter(filter, m) == FilterOutcome::Miss)
                return "filtered out: it fails the filter " + Quoted(FilterText(filter)) + " (Match: All filters)";
    }
    return "filtered out: it matches none of the filters (Match: Any filter)";
}

// Where a scan meets a mailfolder: the prioritized mailfolders first, in the list's order, then
// the tree's order; a file outside the tree last.
size_t MailfolderRank(const CTavixTApp& app, const STR_EXPLAIN_SIDE& side) {
    // SIZE_MAX ranks a file outside the tree after every mailfolder in it.
    return side.inTree ? MailfolderScanRank(app, side.ref.path) : SIZE_MAX;
}

// The records of one mailfolder as a scan worker reads them; read once per path.
struct STR_READ_MAILFOLDER {
    // The tree's node when the path is in the tree, otherwise a node made for it; after a read,
    // the worker's updated copy.
    STR_MAILFOLDER node;
    bool inTree = false;
    bool readable = false;
    bool usedSummary = false;
    MessageArray messages;
};

STR_READ_MAILFOLDER ReadLikeAScan(CTavixTApp& app, const std::string& path) {
    STR_READ_MAILFOLDER out;
    STR_MAILFOLDER node;
    // A tree entry that is not a mailfolder is treated like a path outside the tree.
    if (app.FindMailfolderByPath(path, node) && node.kind == KIND_MAILFOLDER) {
        out.inTree = true;
    } else {
        // Not in the tree: a mailfolder of its own, with an account of its own.
        node = app.MakeMailfolderNode(path + ".msf", -1, "");
    }
    struct stat st{};
    // A missing path or a non-regular file leaves readable false and no messages, which
    // PrepareSide reports as unreadable.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        out.node = node;
        return out;
    }
    // Every row checked now: a side is explained from the message its record names.
    cwtEnumerateMessages worker(app, node, app.settings.useMorkFiles, RowCheck::Now);
    worker.Read();
    out.node = worker.mailfolder;
    // A negative message count is the worker's sign that the file could not be read.
    out.readable = worker.mailfolder.messageCount >= 0;
    out.usedSummary = worker.usedSummary;
    out.messages = std::move(worker.messages);
    return out;
}

void NotCompared(STR_EXPLAIN_SIDE& side, const std::string& reason) {
    side.compared = false;
    // The first reason wins: later checks never overwrite why a side was dropped.
    if (side.notComparedReason.empty()) side.notComparedReason = reason;
}

// Reads, prepares and filters one side as the scan does.
void PrepareSide(CTavixTApp& app, const STR_READ_MAILFOLDER& folder, ComparisonMethod method, STR_EXPLAIN_SIDE& side) {
    const STR_SIGNATURE_OPTIONS options = SignatureOptionsOf(app);
    const STR_MAILFOLDER& node = folder.node;
    side.inTree = folder.inTree;
    side.accountKnown = folder.inTree;
    side.accountName = folder.inTree ? node.accountName : "";
    side.displayName = node.displayName;
    side.checked = folder.inTree && node.checked != 0;
    side.fromSummary = folder.usedSummary;
    if (!folder.readable) {
        NotCompared(side, "unreadable: the mailfolder file cannot be read");
        return;
    }
    // The side's record is found by its exact start offset; no nearby message stands in.
    const auto it = std::find_if(folder.messages.begin(), folder.messages.end(),
                                 [&](const STR_MESSAGE& m) { return m.offset == side.ref.offset; });
    if (it == folder.messages.end()) {
        NotCompared(side, "no message of the mailfolder starts at offset " + std::to_string(side.ref.offset) +
                              ": there is no separator line there");
        return;
    }
    side.found = true;
    side.record = *it;
    // Deleted records are excluded before any bytes are read.
    if (side.record.deleted == 1) {
        NotCompared(side, "deleted: its X-Mozilla-Status marks it expunged");
        return;
    }
    CFile file;
    if (!file.Open(side.ref.path, CFile::Mode::Read)) {
        NotCompared(side, "unreadable: the mailfolder file cannot be opened");
        return;
    }
    const STR_MESSAGE unprepared = side.record;
    std::string error;
    // The scan's own preparation decides; the detail below only shows what it computed.
    PrepareFailure failure = PrepareFailure::None;
    // On success this fills side.record with the scan's signature; the Light flag makes it prepare
    // as the Light method does.
    if (!PrepareStoredMessage(file, options, side.record, nullptr, method == ComparisonMethod::Light, &error, nullptr, &failure)) {
        switch (failure) {
            case PrepareFailure::Deleted: NotCompared(side, "deleted: " + error); break;
            case PrepareFailure::NoSeparator: NotCompared(side, "not at a separator: " + error); break;
            case PrepareFailure::NotTheRecordedMessage: NotCompared(side, "not the message recorded there: " + error); break;
            default: NotCompared(side, "unreadable: " + error); break;
        }
        return;
    }
    side.prepared = true;
    std::string bytes;
    // The detail is recomputed from the raw bytes on a copy of the unprepared record, given the
    // prepared size and status offset so both read the same span.
    if (PreadAll(file, bytes, side.record.offset, side.record.size)) {
        STR_MESSAGE scratch = unprepared;
        scratch.size = side.record.size;
        scratch.statusOffset = side.record.statusOffset;
        side.detailReady = PrepareMessageFromBytes(bytes, options, scratch, nullptr, false, nullptr, &side.detail);
        // Under Standard the words must be the scan's words; a file changed in between is not explained.
        if (side.detailReady && method != ComparisonMethod::Light && scratch.signature != side.record.signature)
            side.detailReady = false;
    }
    file.Close();
    // Filters are checked on the prepared record, after preparation, just as the scan checks them.
    side.passesFilters = PassesFilters(app, side.record);
    if (!side.passesFilters) {
        NotCompared(side, FilteredOutReason(app, side.record));
        return;
    }
    side.compared = true;
}

// ---- the side-by-side rows ----

struct STR_ROW_BUILDER {
    // Refers to the explanation's own row list; each Add appends to it.
    std::vector<STR_EXPLAIN_ROW>& rows;

    // A null value pointer means the entry is absent on that side; counts marks rows whose
    // difference affects the verdict.
    void Add(const std::string& section, const std::string& label, const std::string* a, const std::string* b,
             bool equal, bool counts, const std::string& note = {}) {
        STR_EXPLAIN_ROW row;
        row.section = section;
        row.label = label;
        row.presentA = a != nullptr;
        row.presentB = b != nullptr;
        if (a) row.a = *a;
        if (b) row.b = *b;
        row.equal = equal;
        row.counts = counts;
        row.note = note;
        rows.push_back(std::move(row));
    }
};

// Pairs entries of two lists by a key and its occurrence (the second "Received" with the second).
template <typename T, typename KeyFn>
std::vector<std::pair<const T*, const T*>> PairByKey(const std::vector<const T*>& a, const std::vector<const T*>& b,
                                                      KeyFn key) {
    // Example: with a keyed R, R, S and b keyed R, T, the pairs are (R1, R1), (R2, none), (S,
    // none), then (none, T); a's order comes first and b's unpaired entries follow.
    std::vector<std::pair<const T*, const T*>> out;
    std::map<std::string, std::vector<const T*>> pool;
    for (const T* item : b) pool[key(*item)].push_back(item);
    std::map<std::string, size_t> used;
    for (const T* item : a) {
        const std::string k = key(*item);
        auto& list = pool[k];
        size_t& n = used[k];
        out.push_back({item, n < list.size() ? list[n] : nullptr});
        ++n;
    }
    for (const T* item : b) {
        const std::string k = key(*item);
        auto& list = pool[k];
        // An entry of b is unpaired when its position in its key's list is at or beyond the number
        // of a-entries with that key.
        const size_t position = static_cast<size_t>(std::find(list.begin(), list.end(), item) - list.begin());
        if (position >= used[k]) out.push_back({nullptr, item});
    }
    return out;
}

std::string PartValue(const STR_SIGNATURE_PART& p) {
    std::string text = std::to_string(p.size) + " bytes, CRC " + Hex8(p.checksum);
    // Example: "120 bytes, CRC 0000ABCD (not counted)", where a part's own note replaces the
    // generic wording when present.
    if (!p.counted && !p.note.empty()) text += " (" + p.note + ")";
    else if (!p.counted) text += " (not counted)";
    return text;
}

bool PartsEqual(const STR_SIGNATURE_PART* a, const STR_SIGNATURE_PART* b) {
    // Two absent parts are equal; one absent part never is.
    if (!a || !b) return !a && !b;
    return a->size == b->size && a->checksum == b->checksum && a->counted == b->counted;
}

// Header, text, attachment and embedded-message rows of two details. `inner` marks rows one
// level down, where every byte counts because the outer word is the checksum of them all.
void DetailRows(STR_ROW_BUILDER& out, const std::string& prefix, const STR_SIGNATURE_DETAIL* a,
                const STR_SIGNATURE_DETAIL* b, bool standard, bool inner, int depth) {
    // Headers.
    std::vector<const STR_SIGNATURE_FIELD*> fa, fb;
    if (a) for (const auto& f : a->fields) fa.push_back(&f);
    if (b) for (const auto& f : b->fields) fb.push_back(&f);
    std::map<std::string, int> seen;
    for (const auto& [x, y] : PairByKey(fa, fb, [](const STR_SIGNATURE_FIELD& f) { return ToLowerAscii(f.name); })) {
        const STR_SIGNATURE_FIELD* any = x ? x : y;
        // Repeats of one name, compared case-insensitively, are numbered from the second on, as
        // "Received #2".
        const int n = ++seen[ToLowerAscii(any->name)];
        const std::string label = any->name + (n > 1 ? " #" + std::to_string(n) : "");
        // At the top level only fields marked compared count under Standard; one level down every
        // field counts under Standard, and nothing counts under Light.
        const bool compared = inner ? standard : (standard && any->compared);
        const bool equal = x && y && x->value == y->value;
        std::string note = compared || inner ? "" : "not compared";
        // A field whose name and value rebuild a separator line is flagged, since it is really the
        // message's separator.
        if (IsSeparatorLine(any->name + ":" + any->value))
            note = "the separator line, read as a field" + (note.empty() ? "" : "; " + note);
        out.Add(prefix + "Headers", label, x ? &x->value : nullptr, y ? &y->value : nullptr, equal, compared, note);
    }
    // Text parts: how many of each kind; the last of each kind is the one in the word, so they
    // are paired from the end.
    auto countText = [](const STR_SIGNATURE_DETAIL* d) {
        int plain = 0, html = 0;
        for (const auto& p : d->parts) {
            plain += p.word == plainTextSum;
            html += p.word == htmlTextSum;
        }
        return std::to_string(plain) + " plain, " + std::to_string(html) + " HTML";
    };
    {
        const std::string ca = a ? countText(a) : "", cb = b ? countText(b) : "";
        // The count row is shown for information and never counts.
        out.Add(prefix + "Text parts", "count", a ? &ca : nullptr, b ? &cb : nullptr, a && b && ca == cb, false);
    }
    for (const int word : {plainTextSum, htmlTextSum}) {
        std::vector<const STR_SIGNATURE_PART*> pa, pb;
        if (a) for (const auto& p : a->parts) if (p.word == word) pa.push_back(&p);
        if (b) for (const auto& p : b->parts) if (p.word == word) pb.push_back(&p);
        const size_t count = std::max(pa.size(), pb.size());
        for (size_t r = 0; r < count; ++r) {
            // r counts back from the end: r 0 pairs the last part of each side, r 1 the ones
            // before them.
            const STR_SIGNATURE_PART* x = r < pa.size() ? pa[pa.size() - 1 - r] : nullptr;
            const STR_SIGNATURE_PART* y = r < pb.size() ? pb[pb.size() - 1 - r] : nullptr;
            std::string label = word == htmlTextSum ? "HTML text" : "plain text";
            if (r > 0) label += ", " + std::to_string(r) + " before the last";
            const std::string va = x ? PartValue(*x) : "", vb = y ? PartValue(*y) : "";
            out.Add(prefix + "Text parts", label, x ? &va : nullptr, y ? &vb : nullptr, PartsEqual(x, y),
                    standard && (inner || r == 0), r == 0 || inner ? "" : "replaced by a later part");
        }
    }
    // Attachments, by the name matched against the list.
    std::vector<const STR_SIGNATURE_PART*> aa, ab;
    if (a) for (const auto& p : a->parts) if (p.word == attachmentSum) aa.push_back(&p);
    if (b) for (const auto& p : b->parts) if (p.word == attachmentSum) ab.push_back(&p);
    for (const auto& [x, y] : PairByKey(aa, ab, [](const STR_SIGNATURE_PART& p) { return p.safeName; })) {
        const STR_SIGNATURE_PART* any = x ? x : y;
        const std::string va = x ? PartValue(*x) : "", vb = y ? PartValue(*y) : "";
        // At the top level an attachment counts when either side counted it; one level down every
        // attachment counts under Standard.
        const bool counts = standard && (inner || (x && x->counted) || (y && y->counted));
        out.Add(prefix + "Attachments", any->name, x ? &va : nullptr, y ? &vb : nullptr, PartsEqual(x, y), counts,
                counts ? "" : any->note);
    }
    // Embedded messages, in order, and one level down what they hold.
    std::vector<const STR_SIGNATURE_PART*> ea, eb;
    if (a) for (const auto& p : a->parts) if (p.word == messagePartSum) ea.push_back(&p);
    if (b) for (const auto& p : b->parts) if (p.word == messagePartSum) eb.push_back(&p);
    for (size_t i = 0; i < std::max(ea.size(), eb.size()); ++i) {
        const STR_SIGNATURE_PART* x = i < ea.size() ? ea[i] : nullptr;
        const STR_SIGNATURE_PART* y = i < eb.size() ? eb[i] : nullptr;
        const std::string va = x ? PartValue(*x) : "", vb = y ? PartValue(*y) : "";
        const std::string label = "embedded message " + std::to_string(i + 1);
        out.Add(prefix + "Embedded messages", label, x ? &va : nullptr, y ? &vb : nullptr, PartsEqual(x, y), standard);
        // Only one level of embedded messages is expanded; rows below depth 0 do not recurse.
        if (depth > 0) continue;
        // embeddedIndex points into the detail's embedded list; a negative index or an unparsed
        // detail gives no inner rows for that side.
        const STR_SIGNATURE_DETAIL* da = x && x->embeddedIndex >= 0 ? &a->embedded[static_cast<size_t>(x->embeddedIndex)] : nullptr;
        const STR_SIGNATURE_DETAIL* db = y && y->embeddedIndex >= 0 ? &b->embedded[static_cast<size_t>(y->embeddedIndex)] : nullptr;
        if (da && !da->parsed) da = nullptr;
        if (db && !db->parsed) db = nullptr;
        if (da || db)
            DetailRows(out, "Embedded message " + std::to_string(i + 1) + ": ", da, db, standard, true, depth + 1);
    }
}

void BuildRows(STR_EXPLANATION& e) {
    STR_ROW_BUILDER out{e.rows};
    const STR_EXPLAIN_SIDE& A = e.sides[0];
    const STR_EXPLAIN_SIDE& B = e.sides[1];
    const bool standard = e.settings.method != ComparisonMethod::Light;
    // Under Light the record carries no words; the detail's are shown for information.
    auto wordsOf = [standard](const STR_EXPLAIN_SIDE& s) -> const std::array<uint32_t, 5>* {
        if (standard && s.prepared) return &s.record.signature;
        if (s.detailReady) return &s.detail.words;
        return nullptr;
    };
    const auto* wa = wordsOf(A);
    const auto* wb = wordsOf(B);
    for (int w = 0; w < 5; ++w) {
        const std::string va = wa ? Hex8((*wa)[static_cast<size_t>(w)]) : "";
        const std::string vb = wb ? Hex8((*wb)[static_cast<size_t>(w)]) : "";
        out.Add("Signature", SignatureWordName(w), wa ? &va : nullptr, wb ? &vb : nullptr, wa && wb && va == vb, standard,
                standard ? "" : "not used by the Light method");
    }

    // The Light method's values; which of them count depends on the message met second.
    const STR_EXPLAIN_SIDE& candidate = A.scanOrder == 2 ? A : B;
    const bool light = !standard;
    const bool byId = light && !candidate.record.messageId.empty();
    const bool byHeaders = light && candidate.record.messageId.empty() && e.settings.lightAlternative == LightAlternative::CompareSizesAndHeaders;
    auto lightRow = [&](const std::string& label, const std::string& va, const std::string& vb, bool equal, bool counts) {
        // A side not prepared shows its Light values as absent, and such a row is never equal.
        out.Add("Light", label, A.prepared ? &va : nullptr, B.prepared ? &vb : nullptr,
                A.prepared && B.prepared && equal, counts);
    };
    const STR_MESSAGE& ra = A.record;
    const STR_MESSAGE& rb = B.record;
    lightRow("Message-ID", ra.messageId, rb.messageId, EqualsNoCase(ra.messageId, rb.messageId), byId);
    lightRow("Size", std::to_string(ra.size), std::to_string(rb.size), ra.size == rb.size, byHeaders);
    lightRow("From", ra.from, rb.from, EqualsNoCase(ra.from, rb.from), byHeaders);
    lightRow("Subject", ra.subject, rb.subject, EqualsNoCase(ra.subject, rb.subject), byHeaders);
    lightRow("To", ra.to, rb.to, EqualsNoCase(ra.to, rb.to), byHeaders);
    lightRow("CC", ra.cc, rb.cc, EqualsNoCase(ra.cc, rb.cc), byHeaders);
    lightRow("BCC", ra.bcc, rb.bcc, EqualsNoCase(ra.bcc, rb.bcc), byHeaders);
    lightRow("Date", ra.dateText, rb.dateText, EqualsNoCase(ra.dateText, rb.dateText), byHeaders);

    // Top-level detail rows follow, with a side's detail omitted when it was not computed.
    DetailRows(out, "", A.detailReady ? &A.detail : nullptr, B.detailReady ? &B.detail : nullptr, standard, false, 0);
}

// ---- the reason ----

const STR_EXPLAIN_ROW* FirstDifference(const std::vector<STR_EXPLAIN_ROW>& rows, const std::string& section,
                                       bool countingOnly = true) {
    // With countingOnly false, rows that do not count are also considered.
    for (const auto& row : rows)
        if (row.section == section && !row.equal && (row.counts || !countingOnly)) return &row;
    return nullptr;
}

std::string OnlyIn(const STR_EXPLAIN_ROW& row) {
    if (row.presentA && !row.presentB) return " is only in A";
    if (row.presentB && !row.presentA) return " is only in B";
    // Both present means the values differ; presence on one side only is named instead.
    return " differs";
}

// Why two prepared messages differ under the Standard method: the first differing word and
// what in it differs.
std::string StandardDifference(const STR_EXPLANATION& e) {
    const auto& wa = e.sides[0].record.signature;
    const auto& wb = e.sides[1].record.signature;
    int word = -1;
    // The loop stops at the first differing word in headerSum, text, attachment, message-part
    // order.
    for (int w = 0; w < 5 && word < 0; ++w)
        if (wa[static_cast<size_t>(w)] != wb[static_cast<size_t>(w)]) word = w;
    // Reached when all five words are equal, which the matching still rejected.
    if (word < 0) return "the signatures differ";
    const std::string words = std::string(SignatureWordName(word)) + " " + Hex8(wa[static_cast<size_t>(word)]) + " vs " +
                              Hex8(wb[static_cast<size_t>(word)]);
    const STR_EXPLAIN_ROW* row = nullptr;
    std::string what;
    switch (word) {
        case headerSum:
            row = FirstDifference(e.rows, "Headers");
            if (row) what = "the compared header " + Quoted(row->label) + OnlyIn(*row);
            else what = "the compared headers hold the same values in a different order";
            break;
        case plainTextSum:
        case htmlTextSum: {
            const std::string kind = word == htmlTextSum ? "HTML text" : "plain text";
            // Only the top-level row labelled exactly with the kind, the last part of that kind,
            // can match here.
            for (const auto& r : e.rows)
                if (r.section == "Text parts" && r.label == kind && !r.equal) row = &r;
            if (row) {
                if (row->presentA && row->presentB) what = "the " + kind + " differs (A: " + row->a + "; B: " + row->b + ")";
                else what = "the " + kind + " part" + OnlyIn(*row);
            }
            break;
        }
        case attachmentSum:
            row = FirstDifference(e.rows, "Attachments");
            if (row) what = "the attachment " + Quoted(row->label) + OnlyIn(*row);
            break;
        // Covers messagePartSum and any other word index.
        default:
            row = FirstDifference(e.rows, "Embedded messages");
            if (row) {
                what = "the " + row->label + OnlyIn(*row);
                // The row label "embedded message 2" yields the inner section prefix "Embedded
                // message 2: ".
                const std::string inner = "Embedded message " + row->label.substr(row->label.rfind(' ') + 1) + ": ";
                for (const auto& r : e.rows)
                    if (r.section.rfind(inner, 0) == 0 && !r.equal) {
                        what += " (first difference inside: " + r.section.substr(inner.size()) + " " + Quoted(r.label) + ")";
                        break;
                    }
            }
            break;
    }
    // When no row explains the word, the word name alone is given with the values.
    if (what.empty()) what = std::string(SignatureWordName(word)) + " differs";
    return what + " (" + words + ")";
}

// Thunderbird's summary gives a message without Message-ID a stand-in "md5:" identifier. The
// scan's preparation drops it (it is no Message-ID), so only a side not prepared shows one.
std::string StandInNote(const STR_EXPLANATION& e) {
    for (const auto& side : e.sides)
        if (side.fromSummary && side.record.messageId.rfind("md5:", 0) == 0)
            return "; an \"md5:\" identifier is the stand-in that Thunderbird's summary file gives a message "
                   "without Message-ID";
    return {};
}

std::string LightDifference(const STR_EXPLANATION& e, const STR_EXPLAIN_SIDE& original, const STR_EXPLAIN_SIDE& candidate) {
    // The side's letter comes from its address inside e.sides.
    const std::string o = kSideName[&original == &e.sides[0] ? 0 : 1];
    const std::string c = kSideName[&candidate == &e.sides[0] ? 0 : 1];
    if (!candidate.record.messageId.empty()) {
        // Only the second side's Message-ID decides under Light, so an original without one cannot
        // match a candidate with one.
        if (original.record.messageId.empty())
            return c + " has a Message-ID and " + o + ", met first, has none";
        return "the Message-IDs differ (" + Quoted(e.sides[0].record.messageId) + " vs " +
               Quoted(e.sides[1].record.messageId) + ")" + StandInNote(e);
    }
    // The first counting Light row that differs is named, and Size gets its two byte counts.
    for (const auto& row : e.rows)
        if (row.section == "Light" && row.counts && !row.equal) {
            if (row.label == "Size") return c + " has no Message-ID, and the sizes differ (" + row.a + " vs " + row.b + " bytes)";
            return c + " has no Message-ID, and the " + row.label + " header differs";
        }
    return c + " has no Message-ID, and the basic headers differ";
}

}  // namespace

const char* ExplainVerdictText(ExplainVerdict verdict) {
    switch (verdict) {
        case ExplainVerdict::Duplicates: return "duplicates";
        case ExplainVerdict::Different: return "different";
        // Every other verdict, including NotCompared, reads "not compared".
        default: return "not compared";
    }
}

const char* SignatureWordName(int word) {
    switch (word) {
        case headerSum: return "headerSum";
        case plainTextSum: return "plainTextSum";
        case htmlTextSum: return "htmlTextSum";
        case attachmentSum: return "attachmentSum";
        case messagePartSum: return "messagePartSum";
        // An index outside the five words gives "?".
        default: return "?";
    }
}

STR_EXPLANATION ExplainPair(CTavixTApp& app, const STR_STORED_MESSAGE_REF& a, const STR_STORED_MESSAGE_REF& b,
                            ComparisonMethod method) {
    STR_EXPLANATION e;
    e.settings = SettingsOf(app, method);
    e.sides[0].ref = a;
    e.sides[1].ref = b;

    // Each mailfolder is read once, as a scan worker reads it; one file is one mailfolder.
    std::vector<STR_READ_MAILFOLDER> folders;
    // Two paths to one file (a link) name one mailfolder: a message is never its own duplicate.
    const STR_FILE_IDENTITY idA = FileIdentityOf(a.path);
    // A pair is one file when the paths are equal or FileIdentityOf reports a valid identity
    // shared by both.
    const bool sameFile = PathsEqual(a.path, b.path) || (idA.valid && idA == FileIdentityOf(b.path));
    STR_READ_MAILFOLDER folderA = ReadLikeAScan(app, a.path);
    // One file is read once; B then gets a copy of A's read.
    STR_READ_MAILFOLDER folderB = sameFile ? folderA : ReadLikeAScan(app, b.path);
    folders.push_back(std::move(folderA));
    folders.push_back(std::move(folderB));

    // Same file and same offset is the same stored message.
    const bool sameStored = sameFile && a.offset == b.offset;
    for (int i = 0; i < 2; ++i) PrepareSide(app, folders[static_cast<size_t>(i)], method, e.sides[static_cast<size_t>(i)]);
    STR_EXPLAIN_SIDE& A = e.sides[0];
    STR_EXPLAIN_SIDE& B = e.sides[1];
    if (sameStored) B.record.id = A.record.id;

    // The order in which a scan meets them: mailfolders by priority and tree order, then file order.
    const size_t rankA = MailfolderRank(app, A);
    const size_t rankB = MailfolderRank(app, B);
    // In one file the lower offset is met first; otherwise the lower rank is, and equal ranks put
    // A first. Example: rankA 3 and rankB 1 make B first.
    const bool aFirst = sameFile ? a.offset <= b.offset : (rankA != rankB ? rankA < rankB : true);
    A.scanOrder = aFirst ? 1 : 2;
    B.scanOrder = aFirst ? 2 : 1;
    STR_EXPLAIN_SIDE& first = aFirst ? A : B;
    STR_EXPLAIN_SIDE& second = aFirst ? B : A;

    // Rows are built before any verdict, so pairs that are not compared still show them, and the
    // difference texts below read them.
    BuildRows(e);

    if (sameStored) {
        e.verdict = ExplainVerdict::NotCompared;
        e.reason = "A and B are the same stored message (same mailfolder and offset): a message is never its own duplicate";
        return e;
    }
    // Every side that was not compared gives its reason, joined with "; ".
    if (!A.compared || !B.compared) {
        e.verdict = ExplainVerdict::NotCompared;
        std::string reason;
        for (int i = 0; i < 2; ++i)
            if (!e.sides[static_cast<size_t>(i)].compared) {
                if (!reason.empty()) reason += "; ";
                reason += std::string(kSideName[i]) + " is not compared: " + e.sides[static_cast<size_t>(i)].notComparedReason;
            }
        e.reason = reason;
        return e;
    }

    // The scan's own matching: the message met first is the original, the second is matched.
    const STR_MATCH_RULES rules = RulesOf(e.settings);
    // The index holds only the first record, as when a scan has met just the original, and the
    // second is matched against it.
    COriginalsIndex index(rules);
    index.Add(first.record);
    bool stored = false;
    const int match = index.Match(second.record, stored);
    const std::string o = kSideName[&first == &A ? 0 : 1];
    const std::string c = kSideName[&second == &A ? 0 : 1];
    if (match >= 0) {
        e.verdict = ExplainVerdict::Duplicates;
        std::string how;
        if (method != ComparisonMethod::Light) how = "all five signature words are equal";
        else if (!second.record.messageId.empty()) how = "the Message-IDs are equal (ASCII case ignored)" + StandInNote(e);
        else how = c + " has no Message-ID, and size, From, Subject, To, CC, BCC and Date are equal (LightAlternative 1)";
        e.reason = how + "; " + c + " is a duplicate of " + o + ", which a scan meets first";
        return e;
    }
    // stored reports that the index saw the same stored message again.
    if (stored) {
        e.verdict = ExplainVerdict::NotCompared;
        e.reason = "A and B are the same stored message (same mailfolder, offset and size)";
        return e;
    }

    // Outside the scope? The same rules with a twin of the second message that the method
    // calls equal to the first: only the scope can still keep them apart.
    STR_MESSAGE twin = second.record;
    twin.signature = first.record.signature;
    STR_MATCH_RULES scopeRules = rules;
    scopeRules.method = ComparisonMethod::Standard;
    auto scopeAllows = [&](const STR_MATCH_RULES& r) {
        COriginalsIndex probe(r);
        probe.Add(first.record);
        bool ignored = false;
        return probe.Match(twin, ignored) >= 0;
    };
    if (!scopeAllows(scopeRules)) {
        e.verdict = ExplainVerdict::NotCompared;
        STR_MATCH_RULES accountsOpen = scopeRules;
        // The same cross-mailfolder setting with accounts opened: if the twin then matches, the
        // accounts were the barrier.
        accountsOpen.scope = CrossScopeOf(CrossesMailfolders(scopeRules.scope), true);
        if (scopeAllows(accountsOpen)) {
            std::string accounts;
            if (!A.accountKnown || !B.accountKnown)
                accounts = " (a mailfolder outside the tree has an unknown account of its own)";
            else
                accounts = " (" + Quoted(A.accountName) + " and " + Quoted(B.accountName) + ")";
            e.reason = "outside the scope: A and B lie in different accounts" + accounts +
                       " and cross-account comparison is off";
        } else {
            e.reason = "outside the scope: A and B lie in different mailfolders and cross-mailfolder comparison is off";
        }
        return e;
    }

    // Under Light without CompareSizesAndHeaders, a message with no Message-ID has no key and is
    // never matched.
    if (!index.HasComparisonKey(second.record)) {
        e.verdict = ExplainVerdict::NotCompared;
        e.reason = c + " has no Message-ID, and the Light method skips such a message (LightAlternative 0): "
                       "it can be an original, never a duplicate";
        return e;
    }
    e.verdict = ExplainVerdict::Different;
    // Only now, with scope and key ruled out, is the difference described from the rows.
    e.reason = method == ComparisonMethod::Light ? LightDifference(e, first, second) : StandardDifference(e);
    return e;
}
