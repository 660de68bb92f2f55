#pragma once
// CText: the text fields of a message record. A large store holds hundreds of thousands of
// records, each with eight header texts, most of them empty or short; a std::string costs
// 32 bytes even when empty. CText is one word: nothing when empty, the text itself when it is
// very short, otherwise a single heap block of exactly the length, the text and a closing
// NUL. Reading it gives a string_view or a std::string, so code written for strings reads it
// unchanged.
#include <algorithm>
#include <bit>
#include <compare>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

class CText {
public:
    CText() noexcept = default;
    explicit CText(std::string_view text) { Assign(text); }
    explicit CText(const std::string& text) { Assign(text); }
    explicit CText(const char* text) { Assign(text ? std::string_view(text) : std::string_view()); }
    CText(const CText& other) { Assign(other.view()); }
    CText(CText&& other) noexcept : word(std::exchange(other.word, 0)) {}
    ~CText() { Release(); }

    CText& operator=(const CText& other) {
        if (this != &other) Assign(other.view());
        return *this;
    }
    CText& operator=(CText&& other) noexcept {
        if (this != &other) {
            Release();
            word = std::exchange(other.word, 0);
        }
        return *this;
    }
    CText& operator=(std::string_view text) {
        Assign(text);
        return *this;
    }
    CText& operator=(const std::string& text) {
        Assign(text);
        return *this;
    }
    CText& operator=(const char* text) {
        Assign(text ? std::string_view(text) : std::string_view());
        return *this;
    }

    size_t size() const noexcept {
        if (word == 0) return 0;
        if (Inline()) return Bytes()[0] >> 1;
        uint32_t length;
        std::memcpy(&length, Block(), sizeof length);
        return length;
    }
    size_t length() const noexcept { return size(); }
    bool empty() const noexcept { return word == 0; }
    const char* data() const noexcept {
        if (word == 0) return "";
        if (Inline()) return reinterpret_cast<const char*>(Bytes() + 1);
        return Block() + sizeof(uint32_t);
    }
    const char* c_str() const noexcept { return data(); }
    const char* begin() const noexcept { return data(); }
    const char* end() const noexcept { return data() + size(); }
    char operator[](size_t i) const noexcept { return data()[i]; }
    char front() const noexcept { return data()[0]; }
    char back() const noexcept { return data()[size() - 1]; }
    void clear() noexcept {
        Release();
        word = 0;
    }

    std::string_view view() const noexcept { return {data(), size()}; }
    std::string str() const { return std::string(view()); }
    operator std::string_view() const noexcept { return view(); }
    operator std::string() const { return str(); }

    size_t find(std::string_view what, size_t from = 0) const noexcept { return view().find(what, from); }
    size_t find(char c, size_t from = 0) const noexcept { return view().find(c, from); }
    size_t rfind(char c, size_t from = std::string_view::npos) const noexcept { return view().rfind(c, from); }
    size_t rfind(std::string_view what, size_t from = std::string_view::npos) const noexcept {
        return view().rfind(what, from);
    }
    bool starts_with(std::string_view what) const noexcept { return view().starts_with(what); }
    std::string substr(size_t from, size_t count = std::string::npos) const {
        if (from > size()) throw std::out_of_range("CText::substr");
        return std::string(view().substr(from, count));
    }
    int compare(std::string_view other) const noexcept { return view().compare(other); }
    static constexpr size_t npos = std::string::npos;

    // Texts of up to this many bytes live in the handle itself, without a heap block.
    static constexpr size_t kInlineLength = 6;

private:
    // The handle is one word: 0 when empty; with its lowest bit set, an inline text (first
    // byte: length * 2 + 1, then the bytes and a NUL); otherwise the address of a heap block
    // (4-byte length, the bytes, a NUL), whose lowest bit malloc's alignment keeps clear.
    static_assert(sizeof(uintptr_t) == 8, "the handle holds a pointer in 8 bytes");
    static_assert(std::endian::native == std::endian::little, "the inline marker is the pointer's lowest byte");

    bool Inline() const noexcept { return (word & 1u) != 0; }
    const unsigned char* Bytes() const noexcept { return reinterpret_cast<const unsigned char*>(&word); }
    char* Block() const noexcept { return reinterpret_cast<char*>(word); }
    void Release() noexcept {
        if (word != 0 && !Inline()) std::free(Block());
    }

    void Assign(std::string_view text) {
        if (text.empty()) {
            clear();
            return;
        }
        if (text.size() <= kInlineLength) {
            uintptr_t fresh = 0;
            auto* bytes = reinterpret_cast<unsigned char*>(&fresh);
            bytes[0] = static_cast<unsigned char>(text.size() * 2 + 1);
            std::memcpy(bytes + 1, text.data(), text.size());  // the rest stays 0: the NUL
            Release();
            word = fresh;
            return;
        }
        // Header texts never come near 4 GiB; a longer one is cut rather than mis-sized.
        const size_t length = std::min<size_t>(text.size(), std::numeric_limits<uint32_t>::max() - 8);
        const auto stored = static_cast<uint32_t>(length);
        // A text no longer than the one held is written over it: refreshing a record with the
        // values it already has allocates nothing (and leaves no hole where the record was made).
        if (word != 0 && !Inline() && length <= size()) {
            char* block = Block();
            std::memmove(block + sizeof stored, text.data(), length);
            std::memcpy(block, &stored, sizeof stored);
            block[sizeof stored + length] = '\0';
            return;
        }
        char* fresh = static_cast<char*>(std::malloc(sizeof(uint32_t) + length + 1));
        if (!fresh) throw std::bad_alloc();
        std::memcpy(fresh, &stored, sizeof stored);
        std::memcpy(fresh + sizeof stored, text.data(), length);
        fresh[sizeof stored + length] = '\0';
        Release();
        word = reinterpret_cast<uintptr_t>(fresh);
    }

    uintptr_t word = 0;
};

inline bool operator==(const CText& a, const CText& b) noexcept { return a.view() == b.view(); }
inline bool operator==(const CText& a, std::string_view b) noexcept { return a.view() == b; }
inline std::strong_ordering operator<=>(const CText& a, const CText& b) noexcept { return a.view() <=> b.view(); }
inline std::strong_ordering operator<=>(const CText& a, std::string_view b) noexcept { return a.view() <=> b; }

inline std::string operator+(const CText& a, const CText& b) {
    std::string out(a.view());
    out += b.view();
    return out;
}
inline std::string operator+(const CText& a, std::string_view b) {
    std::string out(a.view());
    out += b;
    return out;
}
inline std::string operator+(std::string_view a, const CText& b) {
    std::string out(a);
    out += b.view();
    return out;
}
inline std::string operator+(const CText& a, char c) {
    std::string out(a.view());
    out += c;
    return out;
}
inline std::ostream& operator<<(std::ostream& out, const CText& text) { return out << text.view(); }
