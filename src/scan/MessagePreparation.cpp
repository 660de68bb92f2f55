#include "scan/MessagePreparation.h"

#include <string_view>

#include "compare/Signature.h"
#include "mailstore/StoredMessage.h"
#include "mailstore/SummaryReader.h"

bool PrepareStoredMessage(CFile& file, const STR_SIGNATURE_OPTIONS& options, STR_MESSAGE& message, IScanObserver* observer,
                          bool headersOnly, std::string* error, int64_t* bytesRead, PrepareFailure* failure) {
    STR_MESSAGE record = message;
    // Each thread reads its messages into one buffer: a fresh one per message costs more than
    // the reading, as a large allocation first sweeps up every small block freed since. A
    // buffer grown by a very large message is let go after it.
    thread_local std::string bytes;
    struct SKeepSmall {
        ~SKeepSmall() {
            if (bytes.capacity() > (size_t{4} << 20)) std::string().swap(bytes);
        }
    } keepSmall;
    bool deleted = false;
    std::string why;
    const auto fail = [&](PrepareFailure kind, std::string text) {
        if (error) *error = std::move(text);
        if (failure) *failure = kind;
        return false;
    };
    // Only the stored message the record names is fingerprinted (mailstore/StoredMessage.h).
    if (!ReadRecordedMessage(file, record, bytes, deleted, &why))
        return fail(SeparatorStartsAt(file, record.offset) ? PrepareFailure::NotTheRecordedMessage
                                                           : PrepareFailure::NoSeparator,
                    why);
    if (bytesRead) *bytesRead += static_cast<int64_t>(bytes.size());
    // Thunderbird's expunged flag in the stored status line: the message is deleted.
    if (deleted) return fail(PrepareFailure::Deleted, "the message is marked deleted");
    std::string reason;
    if (!PrepareMessageFromBytes(bytes, options, record, observer, headersOnly, &reason))
        return fail(PrepareFailure::Unreadable, reason);
    if (failure) *failure = PrepareFailure::None;
    record.fromSummary = 0;  // the stored message is the one the record names
    // Copied over the record, not moved: its texts are written into the blocks it holds.
    message = record;
    return true;
}

SummaryRecordCheck CheckSummaryRecord(CFile& file, const STR_SIGNATURE_OPTIONS& options, STR_MESSAGE& record, std::string* why) {
    CRecordChecker checker(file);
    return CheckSummaryRecord(checker, options, record, why);
}

SummaryRecordCheck CheckSummaryRecord(CRecordChecker& checker, const STR_SIGNATURE_OPTIONS& options, STR_MESSAGE& record,
                                      std::string* why) {
    STR_MESSAGE checked;
    const SummaryRecordCheck result = CheckSummaryRecord(checker, options, record, checked, why);
    if (result != SummaryRecordCheck::Mismatch) record = checked;  // copied over: its texts go into the blocks the record holds
    return result;
}

SummaryRecordCheck CheckSummaryRecord(CRecordChecker& checker, const STR_SIGNATURE_OPTIONS& options,
                                      const STR_MESSAGE& record, STR_MESSAGE& checked, std::string* why) {
    checked = record;
    bool prepared = false;
    std::string reason;
    const SummaryRowSeen takeHeader = [&](STR_MESSAGE& r, std::string_view headerBlock) {
        if (r.deleted == 1) return;
        prepared = PrepareMessageFromBytes(headerBlock, options, r, nullptr, true, &reason);
    };
    if (!ConfirmSummaryRecord(checker, checked, why, &takeHeader)) return SummaryRecordCheck::Mismatch;
    checked.fromSummary = 0;
    if (checked.deleted == 1) return SummaryRecordCheck::Deleted;
    // The mailfolder's own reading decides what such a message is.
    if (!prepared) {
        if (why) *why = reason;
        return SummaryRecordCheck::Mismatch;
    }
    return SummaryRecordCheck::Confirmed;
}
