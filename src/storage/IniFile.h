#pragma once
// Initialization files with the private-profile rules: a "[Section]" line opens a
// section, "Key=Value" lines hold the values; section and key names match ignoring
// ASCII case and the first match counts; a write replaces the key's line or adds it,
// creating section and file when missing. Everything else in the file is kept byte for
// byte. Values keep every character: one that begins or ends with white space or is
// wrapped in quotes is written inside double quotes, and one pair of matching quotes
// is removed when read. A value holding a line break cannot be stored.
#include <string>
#include <string_view>

// Looks the key up in the text of an initialization file. False when section or key is missing.
bool IniFindValue(std::string_view text, std::string_view section, std::string_view key, std::string& value);
// The text with the key set to the value. False (text unchanged) when the names or
// the value cannot be stored in this form.
bool IniSetValue(std::string& text, std::string_view section, std::string_view key, std::string_view value);

// The same on a file. A missing or unreadable file has no keys.
bool IniReadValue(const std::string& path, std::string_view section, std::string_view key, std::string& value);
// Rewrites the file atomically; false when it cannot be written (the file is then unchanged).
bool IniWriteValue(const std::string& path, std::string_view section, std::string_view key, std::string_view value);
