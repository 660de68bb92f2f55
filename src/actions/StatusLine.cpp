/*
 * Reads and rewrites a message's four status digits in place. Each path opens the mailfolder,
 * takes a lock, compares the file identity when one is recorded, and runs IsWipeTarget before
 * reading or writing anything. ReadStatusDigits takes a shared lock and writes nothing.
 * RewriteStatusDigits takes an exclusive lock and can require the current digits to match
 * expected. WipeStatusLine is its plain form, with no identity, no expected digits and no sync.
 */
#include "actions/StatusLine.h"

#include "core/MboxFormat.h"
#include "core/Text.h"
#include "mailstore/StoredMessage.h"
#include "platform/FileGuards.h"
#include "platform/LockUsable.h"

namespace {
constexpr size_t kSeparatorProbe = 33;  // separator text and CR LF
}  // namespace

bool BeginsWithSeparatorLine(std::string_view bytes) {
    // Only the first 33 bytes are searched for the newline, so a longer first line never counts as
    // a separator line.
    const size_t nl = bytes.substr(0, kSeparatorProbe).find('\n');
    return nl != std::string_view::npos && IsSeparatorLine(LineWithoutEnd(bytes.substr(0, nl + 1)));
}

bool ReadStatusDigits(const STR_STATUS_TARGET& target, std::string& digits) {
    CFile file;
    if (!file.Open(target.path, CFile::Mode::Read) || !LockUsable(file.TryLock(false))) return false;
    if (target.identity.valid && !(file.Identity() == target.identity)) return false;
    return IsWipeTarget(file, target.offset, target.size, target.statusOffset, &digits);
}

StatusRewrite RewriteStatusDigits(const STR_STATUS_TARGET& target, std::string_view expected,
                                  std::string_view replacement, const StatusWriteCheck& beforeWrite, bool sync) {
    if (replacement.size() != 4) return StatusRewrite::Failed;
    CFile file;
    // A mailfolder that exists but cannot be opened is Failed. One that is gone is Mismatch, since
    // the target names no file any more.
    if (!file.Open(target.path, CFile::Mode::ReadWrite)) return FileExists(target.path) ? StatusRewrite::Failed : StatusRewrite::Mismatch;
    const FileLock lock = file.TryLock(true);
    if (lock == FileLock::Busy) return StatusRewrite::Busy;
    if (!LockUsable(lock)) return StatusRewrite::Failed;
    if (target.identity.valid && !(file.Identity() == target.identity)) return StatusRewrite::Mismatch;
    std::string digits;
    if (!IsWipeTarget(file, target.offset, target.size, target.statusOffset, &digits))
        return StatusRewrite::Mismatch;
    // With expected empty the digits found are not compared, so any line passing the check is
    // rewritten and AlreadyThere is never returned.
    if (!expected.empty()) {
        // Tested before expected, so a rewrite already made (digits 0009, replacement 0009)
        // reports AlreadyThere rather than Mismatch.
        if (digits == replacement) return StatusRewrite::AlreadyThere;
        if (!EqualsNoCase(digits, expected)) return StatusRewrite::Mismatch;
    }
    if (beforeWrite && !beforeWrite(file, digits)) return StatusRewrite::Failed;
    // The whole status line as it now reads: the field name checked above, then the digits.
    const std::string line = std::string(kStatusFieldName) + std::string(replacement);
    // 18 name bytes plus 4 digits give 22 bytes over the line already there, so the file length
    // never changes.
    if (!file.WriteAt(target.offset + target.statusOffset, line)) return StatusRewrite::Failed;
    if (sync && !file.Sync()) return StatusRewrite::Failed;
    return StatusRewrite::Written;
}

bool WipeStatusLine(const std::string& path, int64_t offset, int64_t size, int64_t statusOffset) {
    return RewriteStatusDigits({path, {}, offset, size, statusOffset}, {}, kWipedDigits, nullptr, false) ==
           StatusRewrite::Written;
}

