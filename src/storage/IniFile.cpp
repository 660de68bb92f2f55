#include "storage/IniFile.h"

#include <vector>

#include "core/Text.h"
#include "platform/FileLayer.h"

namespace {
struct Line {
    size_t begin = 0;       // first byte of the line
    size_t end = 0;         // end of its content (before CR LF / LF)
    size_t next = 0;        // first byte after its line end
    std::string_view content;
};

std::vector<Line> SplitLines(std::string_view text) {
    std::vector<Line> lines;
    size_t pos = 0;
    // A byte-order mark left by an editor is not part of the first line's name.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;
    while (pos < text.size()) {
        Line line;
        line.begin = pos;
        const size_t lf = text.find('\n', pos);
        line.next = lf == std::string_view::npos ? text.size() : lf + 1;
        line.end = lf == std::string_view::npos ? text.size() : lf;
        if (line.end > line.begin && text[line.end - 1] == '\r') --line.end;
        line.content = text.substr(line.begin, line.end - line.begin);
        lines.push_back(line);
        pos = line.next;
    }
    return lines;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// The section name of a "[name]" line.
bool SectionName(std::string_view content, std::string_view& name) {
    std::string_view s = TrimBlanks(content);
    if (s.empty() || s.front() != '[') return false;
    const size_t close = s.find(']');
    if (close == std::string_view::npos) return false;
    name = TrimBlanks(s.substr(1, close - 1));
    return true;
}

// The key name and raw value of a "key=value" line.
bool KeyLine(std::string_view content, std::string_view& key, std::string_view& value) {
    std::string_view s = TrimBlanks(content);
    if (s.empty() || s.front() == ';') return false;
    const size_t eq = s.find('=');
    if (eq == std::string_view::npos) return false;
    key = TrimBlanks(s.substr(0, eq));
    value = TrimBlanks(s.substr(eq + 1));
    return !key.empty();
}

std::string Unquote(std::string_view value) {
    if (value.size() >= 2 && value.front() == value.back() && (value.front() == '"' || value.front() == '\''))
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// What must come before new text inserted at `at` so that it starts a line of its own
// (the last line of a file may lack its line end, or have a carriage return alone).
std::string LineEndBefore(std::string_view text, size_t at) {
    if (at == 0 || text[at - 1] == '\n') return "";
    return text[at - 1] == '\r' ? "\n" : "\r\n";
}

std::string StoredForm(std::string_view value) {
    const bool edgeBlank = !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()));
    const bool looksQuoted =
        value.size() >= 2 && value.front() == value.back() && (value.front() == '"' || value.front() == '\'');
    if (edgeBlank || looksQuoted) {
        std::string quoted;
        quoted.reserve(value.size() + 2);
        quoted.push_back('"');
        quoted.append(value);
        quoted.push_back('"');
        return quoted;
    }
    return std::string(value);
}
}  // namespace

bool IniFindValue(std::string_view text, std::string_view section, std::string_view key, std::string& value) {
    bool inSection = false;
    bool seenSection = false;
    for (const Line& line : SplitLines(text)) {
        std::string_view name;
        if (SectionName(line.content, name)) {
            // Only the first section of that name counts.
            if (inSection) return false;
            inSection = !seenSection && EqualsNoCase(name, section);
            seenSection = seenSection || inSection;
            continue;
        }
        if (!inSection) continue;
        std::string_view k, v;
        if (KeyLine(line.content, k, v) && EqualsNoCase(k, key)) {
            value = Unquote(v);
            return true;
        }
    }
    return false;
}

bool IniSetValue(std::string& text, std::string_view section, std::string_view key, std::string_view value) {
    if (HasLineBreak(value) || HasLineBreak(key) || HasLineBreak(section)) return false;
    if (TrimBlanks(key) != key || key.empty() || key.find('=') != std::string_view::npos || key.front() == ';' ||
        key.front() == '[')
        return false;
    if (TrimBlanks(section) != section || section.empty() || section.find(']') != std::string_view::npos)
        return false;

    const std::vector<Line> lines = SplitLines(text);
    const std::string stored = StoredForm(value);
    int sectionLine = -1;
    int lastFilled = -1;  // last non-blank line of the section
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view name;
        if (SectionName(lines[i].content, name)) {
            if (sectionLine >= 0) break;
            if (EqualsNoCase(name, section)) sectionLine = lastFilled = static_cast<int>(i);
            continue;
        }
        if (sectionLine < 0) continue;
        if (!TrimBlanks(lines[i].content).empty()) lastFilled = static_cast<int>(i);
        std::string_view k, v;
        if (KeyLine(lines[i].content, k, v) && EqualsNoCase(k, key)) {
            // Keep the key's spelling as found; replace the rest of the line.
            text.replace(lines[i].begin, lines[i].end - lines[i].begin, std::string(k) + "=" + stored);
            return true;
        }
    }
    const std::string entry = std::string(key) + "=" + stored + "\r\n";
    if (sectionLine >= 0) {
        const size_t at = lines[static_cast<size_t>(lastFilled)].next;
        text.insert(at, LineEndBefore(text, at) + entry);
        return true;
    }
    text += LineEndBefore(text, text.size());
    text += "[" + std::string(section) + "]\r\n" + entry;
    return true;
}

bool IniReadValue(const std::string& path, std::string_view section, std::string_view key, std::string& value) {
    std::string text;
    if (path.empty() || !ReadWholeFile(path, text)) return false;
    return IniFindValue(text, section, key, value);
}

bool IniWriteValue(const std::string& path, std::string_view section, std::string_view key, std::string_view value) {
    if (path.empty()) return false;
    std::string text;
    if (!ReadWholeFile(path, text)) {
        // Never replace a file that exists but cannot be read: its other values would be lost.
        if (PathExists(path)) return false;
        text.clear();
    }
    if (!IniSetValue(text, section, key, value)) return false;
    return ReplaceFileAtomically(path, text);
}
