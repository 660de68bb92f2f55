#include "storage/DataFiles.h"

#include <filesystem>
#include <pugixml.hpp>
#include <sstream>
#include <unordered_set>

#include "core/TavixTApp.h"
#include "core/Text.h"
#include "platform/FileLayer.h"
#include "platform/StoragePlaces.h"
#include "storage/SettingsStore.h"

namespace {
std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder.push_back('/');
    return folder;
}

// pugixml writes "\n" after every element; the files use CR LF. Attribute values never
// hold a raw line break (pugixml escapes them), so every "\n" is a line end.
std::string ToCrlf(const std::string& lf) {
    std::string out;
    out.reserve(lf.size() + lf.size() / 16 + 2);
    for (char c : lf) {
        if (c == '\n') out += "\r\n";
        else out.push_back(c);
    }
    return out;
}

// declaration, <root>, <head><title>...</title></head>, <body>; returns body.
pugi::xml_node MakeFrame(pugi::xml_document& doc, const char* root, const char* title) {
    pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    pugi::xml_node top = doc.append_child(root);
    top.append_child("head").append_child("title").text() = title;
    return top.append_child("body");
}

std::string Render(const pugi::xml_document& doc) {
    std::ostringstream out;
    doc.save(out, "", pugi::format_indent, pugi::encoding_utf8);
    return ToCrlf(out.str());
}

// The records of <root><body>...</body></root>, however damaged the rest of the document is.
// A damaged document keeps what was parsed before the damage; a record whose start tag
// the damage cut off is reported in `cut` so that it is not taken for a whole record.
pugi::xml_node LoadBody(pugi::xml_document& doc, std::string_view bytes, const char* root, pugi::xml_node& cut) {
    cut = pugi::xml_node();
    if (bytes.empty()) return {};
    const pugi::xml_parse_result result =
        doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_utf8);
    const pugi::xml_node body = doc.child(root).child("body");
    if (!result && body) {
        pugi::xml_node last = body.last_child();
        if (last && last.type() == pugi::node_element) {
            const ptrdiff_t start = last.offset_debug();
            const size_t close = start < 0 ? std::string::npos : bytes.find('>', static_cast<size_t>(start));
            if (close == std::string::npos || static_cast<ptrdiff_t>(close) >= result.offset) cut = last;
        }
    }
    return body;
}

// A decimal integer after trimming white space; false when the text does not start with one.
bool ReadDecimal(const char* text, int& value) {
    const std::string trimmed = TrimWhite(text ? text : "");
    size_t i = 0;
    if (i < trimmed.size() && (trimmed[i] == '+' || trimmed[i] == '-')) ++i;
    if (i >= trimmed.size() || trimmed[i] < '0' || trimmed[i] > '9') return false;
    value = SettingsStore::ParseProfileInt(trimmed);
    return true;
}

// Equality of two filters as the filter list defines it: the Date criterion compares its
// date ignoring ASCII case; text criteria compare their text exactly and the case switch.
bool SameFilter(const STR_FILTER& a, const STR_FILTER& b) {
    if (a.Criteria != b.Criteria || a.ConjunctionOption != b.ConjunctionOption) return false;
    if (a.Criteria == 5) return EqualsNoCase(a.Date, b.Date);
    return a.TextField == b.TextField && a.MatchCase == b.MatchCase;
}
}  // namespace

std::string DefaultDataFolder() { return UserDataHome() + "Tavix/"; }

std::string ChooseDataFolder(const SettingsStore& store, const std::string& executableFolder) {
    if (store.allUsers != 1) return UserDataHome() + store.productName + "/";
    if (store.portableConfigFiles == 1) return WithSlash(executableFolder);
    return CommonDataHome() + store.productName + "/";
}

std::string DataFolderFor(const SettingsStore& store, const std::string& dataDirOverride,
                          const std::string& executableFolder) {
    if (dataDirOverride.empty()) return ChooseDataFolder(store, executableFolder);
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::absolute(dataDirOverride, ec);
    if (ec) folder = dataDirOverride;
    std::string text = folder.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return WithSlash(text);
}

std::string SetUpDataFolder(CTavixTApp& app, SettingsStore& store, const std::string& dataDirOverride,
                            const std::string& executableFolder) {
    const std::string folder = DataFolderFor(store, dataDirOverride, executableFolder);
    CreateFolderOneLevel(folder);
    app.dataFolder = folder;
    store.settingsFilePath = folder + kSettingsFileName;
    return folder;
}

std::string DataFilePath(const CTavixTApp& app, std::string_view name) { return app.dataFolder + std::string(name); }

bool ReadTextLines(const std::string& path, bool skipDuplicates, bool lowerCase, std::vector<std::string>& lines) {
    if (!PathExists(path)) return false;
    lines.clear();
    std::string bytes;
    if (!ReadWholeFile(path, bytes)) return true;
    std::unordered_set<std::string> seen;
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t lf = bytes.find('\n', pos);
        if (lf == std::string::npos) lf = bytes.size();
        // Bytes as they stand: an entry is often a path, and a path that is not UTF-8 must
        // still name its file when it comes back.
        std::string line = TrimRight(std::string_view(bytes).substr(pos, lf - pos));
        pos = lf + 1;
        if (line.empty()) continue;
        if (lowerCase) line = ToLowerAscii(line);
        if (skipDuplicates && !seen.insert(line).second) continue;
        lines.push_back(std::move(line));
    }
    return true;
}

bool WriteTextLines(const std::vector<std::string>& lines, const std::string& path) {
    std::string bytes;
    for (const std::string& entry : lines) {
        if (entry.empty()) continue;
        bytes += entry;
        bytes += "\r\n";
    }
    if (bytes.empty() && !PathExists(path)) return true;
    return ReplaceFileAtomically(path, bytes);
}

bool AppendText(const std::string& path, std::string_view text, std::string_view suffix) {
    if (text.empty()) return true;
    // The file stays UTF-8 whatever the text holds: only bytes that are not UTF-8 (a
    // folder name in another encoding) are converted, the rest is written as it is.
    std::string block = RepairUtf8(text);
    block += RepairUtf8(suffix);
    return AppendToFile(path, block);
}

std::string CheckStatesDocument(const MailfolderArray& mailfolderTable) {
    pugi::xml_document doc;
    pugi::xml_node body = MakeFrame(doc, "stats", "Stats");
    for (const STR_MAILFOLDER& node : mailfolderTable) {
        if (node.kind != KIND_MAILFOLDER) continue;
        pugi::xml_node mailbox = body.append_child("mailbox");
        mailbox.append_attribute("FullPath") = node.path.c_str();
        mailbox.append_attribute("Checked") = node.checked;
    }
    return Render(doc);
}

std::string FiltersDocument(const FilterArray& filters) {
    pugi::xml_document doc;
    pugi::xml_node body = MakeFrame(doc, "filters", "Filters");
    for (const STR_FILTER& f : filters) {
        pugi::xml_node e = body.append_child("filter");
        e.append_attribute("Criteria") = f.Criteria;
        e.append_attribute("ConjunctionOption") = f.ConjunctionOption;
        e.append_attribute("TextField") = f.TextField.c_str();
        e.append_attribute("MatchCase") = f.MatchCase;
        e.append_attribute("Date") = f.Date.c_str();
    }
    return Render(doc);
}

bool SaveCheckStates(const MailfolderArray& mailfolderTable, const std::string& path) {
    return ReplaceFileAtomically(path, CheckStatesDocument(mailfolderTable));
}

bool SaveCheckStates(const CTavixTApp& app) {
    return SaveCheckStates(app.mailfolderTable, DataFilePath(app, kStatsFileName));
}

int LoadCheckStates(MailfolderArray& mailfolderTable, const std::string& path) {
    std::string bytes;
    if (!ReadWholeFile(path, bytes)) return 0;
    return LoadCheckStatesFromText(mailfolderTable, bytes);
}

int LoadCheckStatesFromText(MailfolderArray& mailfolderTable, std::string_view bytes) {
    pugi::xml_document doc;
    pugi::xml_node cut;
    const pugi::xml_node body = LoadBody(doc, bytes, "stats", cut);
    int changed = 0;
    for (pugi::xml_node mailbox = body.child("mailbox"); mailbox; mailbox = mailbox.next_sibling("mailbox")) {
        if (mailbox == cut) break;
        const std::string fullPath = mailbox.attribute("FullPath").as_string();
        for (STR_MAILFOLDER& node : mailfolderTable) {
            if (node.kind != KIND_MAILFOLDER || !PathsEqual(node.path, fullPath)) continue;
            int value = 0;
            // Only a clear 1 checks a mailfolder, so the tree and the scan always agree.
            node.checked = ReadDecimal(mailbox.attribute("Checked").value(), value) && value == 1 ? 1 : 0;
            ++changed;
            break;
        }
    }
    return changed;
}

int LoadCheckStates(CTavixTApp& app) { return LoadCheckStates(app.mailfolderTable, DataFilePath(app, kStatsFileName)); }

bool SaveFilters(const FilterArray& filters, const std::string& path) {
    return ReplaceFileAtomically(path, FiltersDocument(filters));
}

int LoadFilters(const std::string& path, FilterArray& filters) {
    std::string bytes;
    if (!ReadWholeFile(path, bytes)) return 0;
    return LoadFiltersFromText(bytes, filters);
}

int LoadFiltersFromText(std::string_view bytes, FilterArray& filters) {
    pugi::xml_document doc;
    pugi::xml_node cut;
    const pugi::xml_node body = LoadBody(doc, bytes, "filters", cut);
    int added = 0;
    for (pugi::xml_node e = body.child("filter"); e; e = e.next_sibling("filter")) {
        if (e == cut) break;
        STR_FILTER f;
        int value = 0;
        f.Criteria = ReadDecimal(e.attribute("Criteria").value(), value) ? value : -1;
        f.ConjunctionOption = ReadDecimal(e.attribute("ConjunctionOption").value(), value) ? value : -1;
        f.MatchCase = ReadDecimal(e.attribute("MatchCase").value(), value) ? value : 0;
        f.TextField = e.attribute("TextField").as_string();
        f.Date = e.attribute("Date").as_string();
        bool known = false;
        for (const STR_FILTER& existing : filters)
            if (SameFilter(existing, f)) known = true;
        if (known) continue;
        filters.push_back(std::move(f));
        ++added;
    }
    return added;
}
