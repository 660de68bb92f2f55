// Signature computation over a generated corpus, next to a bare GMime parse of the same
// bytes in the same run. Also: memory growth while a 50 MB attachment is checksummed.
#include <gmime/gmime.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "compare/MimeMessage.h"
#include "compare/Signature.h"
#include "core/TavixTApp.h"
#include "generators/BenchStore.h"

namespace {

using Clock = std::chrono::steady_clock;

// Renders count bench messages from seed 42. Each one gets the line ends BenchLineEnds picks for
// its index, so the corpus is the same on every run.
std::vector<std::string> MakeCorpus(size_t count) {
    std::vector<std::string> corpus;
    corpus.reserve(count);
    uint32_t seed = 42;
    for (size_t i = 0; i < count; ++i) corpus.push_back(gen::RenderMessage(gen::BenchMessage(i, seed), gen::BenchLineEnds(i)));
    return corpus;
}

// Drops everything through the first newline. "From - ...\r\nSubject: x" gives "Subject: x", and
// input with no newline gives an empty view.
std::string_view AfterSeparator(std::string_view bytes) {
    const size_t eol = bytes.find('\n');
    return eol == std::string_view::npos ? std::string_view() : bytes.substr(eol + 1);
}

// The plain GMime work: parse the message from memory and free it.
size_t BareParse(std::string_view bytes) {
    // GMime reads the caller's bytes through a byte array on the stack. That array must outlive
    // the stream, which is unreferenced before the function returns.
    std::string_view body = AfterSeparator(bytes);
    GByteArray view;
    view.data = reinterpret_cast<guint8*>(const_cast<char*>(body.data()));
    view.len = static_cast<guint>(body.size());
    GMimeStream* stream = g_mime_stream_mem_new();
    g_mime_stream_mem_set_byte_array(GMIME_STREAM_MEM(stream), &view);
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
    // Gives 1 when GMime builds a message and 0 otherwise; main adds these into parsed.
    const size_t ok = message ? 1 : 0;
    if (message) g_object_unref(message);
    g_object_unref(parser);
    g_object_unref(stream);
    return ok;
}

// Processor time of the calling thread only, in seconds.
double ThreadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Returns the number after key on the first line that starts with it, or -1 if no line does;
// "VmRSS:   123456 kB" gives 123456, since atol skips the spaces and stops at " kB".
long StatusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::char_traits<char>::length(key));
    return -1;
}

void LargeAttachmentMemory() {
    const size_t size = 50u * 1024 * 1024;
    std::string payload(size, '\0');
    // A fixed linear congruential sequence fills each byte from the top eight bits of its state,
    // so the payload is the same on every run.
    uint32_t x = 7;
    for (auto& c : payload) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    std::string bytes = "From - Sat Dec 12 10:00:00 2026\r\nSubject: big\r\n"
                        "Content-Type: application/octet-stream; name=\"big.bin\"\r\n"
                        "Content-Transfer-Encoding: base64\r\n\r\n" +
                        gen::Base64(payload) + "\r\n\r\n";
    // The raw payload is freed so it is not counted in the resident size taken before signing.
    payload.clear();
    payload.shrink_to_fit();
    CTavixTApp app;
    const STR_SIGNATURE_OPTIONS options = SignatureOptionsOf(app);
    STR_MESSAGE m;
    const long before = StatusKb("VmRSS:");
    { std::ofstream("/proc/self/clear_refs") << "5"; }  // resets the peak to the current size
    const auto start = Clock::now();
    const bool ok = PrepareMessageFromBytes(bytes, options, m, nullptr, false);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Growth is peak minus before, both read from /proc/self/status in KB.
    const long peak = StatusKb("VmHWM:");
    std::printf("50 MB attachment (%.1f MB stored): %s in %.2f s, resident before %ld KB, peak during %ld KB, growth %ld KB\n",
                bytes.size() / 1e6, ok ? "signed" : "FAILED", seconds, before, peak, peak - before);
}

}  // namespace

int main(int argc, char** argv) {
    // An argument that is not a number gives 0 and so an empty corpus.
    const size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20000;
    // GMime is set up before the attachment test, since that test already parses.
    EnsureMimeInitialized();
    LargeAttachmentMemory();
    const std::vector<std::string> corpus = MakeCorpus(count);
    size_t totalBytes = 0;
    for (const auto& m : corpus) totalBytes += m.size();
    std::printf("corpus: %zu messages, %.1f MB\n", corpus.size(), totalBytes / 1e6);

    CTavixTApp app;
    // Headers are compared only for the listed names, and attachments for all names; the options
    // are then taken from these settings.
    app.settings.compareHeaders = NameSelection::OnlyListed;
    app.headerNames = {"From", "Subject", "To", "CC", "Date"};
    app.settings.compareAttachments = NameSelection::All;
    const STR_SIGNATURE_OPTIONS options = SignatureOptionsOf(app);

    // Each best starts huge so the first round replaces it. Each one keeps the fastest of five
    // rounds.
    double bestBare = 1e300;
    double bestWrapper = 1e300;
    double bestCompute = 1e300;
    double bestSign = 1e300;
    double bestPrepareWithDate = 1e300;
    size_t parsed = 0;
    size_t signedCount = 0;
    // Processor time of this thread: other work on a shared machine does not count.
    auto seconds = [](double start) { return ThreadSeconds() - start; };
    // Each round runs all five loops in the same order, and each loop keeps its own minimum.
    for (int round = 0; round < 5; ++round) {
        double start = ThreadSeconds();
        parsed = 0;
        for (const auto& m : corpus) parsed += BareParse(m);
        bestBare = std::min(bestBare, seconds(start));
        start = ThreadSeconds();
        for (const auto& bytes : corpus) {
            CMimeMessage mime;
            mime.Parse(bytes);
        }
        bestWrapper = std::min(bestWrapper, seconds(start));
        start = ThreadSeconds();
        for (const auto& bytes : corpus) {
            CMimeMessage mime;
            STR_MESSAGE m;
            // A signature is computed only for messages that parse.
            if (mime.Parse(bytes)) ComputeSignature(mime, options, m, nullptr);
        }
        bestCompute = std::min(bestCompute, seconds(start));
        // Records as the mailfolder reader hands them over: date already computed.
        start = ThreadSeconds();
        signedCount = 0;
        for (const auto& bytes : corpus) {
            STR_MESSAGE m;
            // A non-zero date stands in for one the reader already gave. The last loop leaves it
            // 0, which the output labels as parsing the date.
            m.date = 1;
            if (PrepareMessageFromBytes(bytes, options, m, nullptr, false)) ++signedCount;
        }
        bestSign = std::min(bestSign, seconds(start));
        start = ThreadSeconds();
        for (const auto& bytes : corpus) {
            STR_MESSAGE m;
            PrepareMessageFromBytes(bytes, options, m, nullptr, false);
        }
        bestPrepareWithDate = std::min(bestPrepareWithDate, seconds(start));
    }
    std::printf("wrapper parse    : %.3f s; parse + ComputeSignature: %.3f s (%.2f x bare)\n", bestWrapper, bestCompute,
                bestCompute / bestBare);
    const double mb = totalBytes / 1e6;
    std::printf("bare GMime parse : %zu parsed, %.3f s, %.0f msgs/s, %.1f MB/s\n", parsed, bestBare,
                corpus.size() / bestBare, mb / bestBare);
    std::printf("prepare+signature: %zu signed, %.3f s, %.0f msgs/s, %.1f MB/s\n", signedCount, bestSign,
                corpus.size() / bestSign, mb / bestSign);
    // For example, bare 2.0 s and signing 2.4 s print 1.20, within the goal.
    std::printf("ratio signature / bare parse: %.2f (goal <= 1.30)\n", bestSign / bestBare);
    std::printf("prepare with ParseMessageDate (date still 0): %.3f s, %.0f msgs/s, ratio %.2f\n", bestPrepareWithDate,
                corpus.size() / bestPrepareWithDate, bestPrepareWithDate / bestBare);
    // Exits 0 only if the last round signed every message in the corpus.
    return signedCount == corpus.size() ? 0 : 1;
}
