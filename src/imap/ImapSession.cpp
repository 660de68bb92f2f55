/*
 * Wraps one libetpan IMAP handle, kept in Impl, and turns its result codes into ImapStatus values.
 * Connect opens the stream, upgrades it with STARTTLS when asked, and checks the certificate
 * against the system store or the accepted fingerprints. Login then records whether MOVE and
 * UIDPLUS are offered. The other commands need a live handle and report NotConnected without one.
 * Failed is their common error path: it keeps the server's last answer in lastResponse, and on a
 * stream-level error it frees the handle and clears the selected folder, so later calls report
 * NotConnected until Connect is called again.
 */
#include "imap/ImapSession.h"

#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>
#include <libetpan/libetpan.h>

#include <algorithm>
#include <cstring>

// Close frees the handle and nulls it, so calling it twice is harmless. serverName lives here
// because its address is handed to the TLS callback during connect and STARTTLS.
struct CImapSession::Impl {
    mailimap* imap = nullptr;
    std::string serverName;
    std::string user;
    ~Impl() { Close(); }
    void Close() {
        if (imap) mailimap_free(imap);
        imap = nullptr;
    }
};

namespace {

// A UID set of runs: "1:4,9,12:13".
struct mailimap_set* UidSet(std::vector<uint32_t> uids) {
    // Sorting and removing duplicates lets consecutive UIDs form runs: {9,4,1,3,2,4,12,13} becomes
    // 1,2,3,4,9,12,13 and the set 1:4,9:9,12:13. An empty list gives an empty set. The caller
    // frees the set.
    std::sort(uids.begin(), uids.end());
    uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
    struct mailimap_set* set = mailimap_set_new_empty();
    for (size_t i = 0; i < uids.size();) {
        size_t j = i;
        while (j + 1 < uids.size() && uids[j + 1] == uids[j] + 1) ++j;
        mailimap_set_add_interval(set, uids[i], uids[j]);
        i = j + 1;
    }
    return set;
}

void SetServerName(struct mailstream_ssl_context* context, void* data) {
    const auto* name = static_cast<const std::string*>(data);
    // An address is no server name (SNI is for host names only).
    if (!name->empty() && name->find_first_not_of("0123456789.:") != std::string::npos)
        mailstream_ssl_set_server_name(context, const_cast<char*>(name->c_str()));
}

// SHA-256 of the DER bytes gives 32 bytes, written as 32 upper-case hex pairs joined by colons (95
// characters), the same spelling NormalizeFingerprint produces.
std::string HexFingerprint(const unsigned char* der, size_t length) {
    unsigned char digest[32];
    gnutls_hash_fast(GNUTLS_DIG_SHA256, der, length, digest);
    static const char* hex = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < sizeof digest; ++i) {
        if (i) text += ':';
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

// Each set is expanded run by run, with at most 10,000,000 UIDs per side. The counter is 64-bit,
// so a run ending at the largest 32-bit UID still stops. Source 1:3 and destination 20:22 give the
// pairs (1,20), (2,21), (3,22). When the counts differ, no pair is added.
void CopiedPairs(struct mailimap_set* source, struct mailimap_set* destination, STR_IMAP_COPIED& copied) {
    std::vector<uint32_t> from, to;
    auto expand = [](struct mailimap_set* set, std::vector<uint32_t>& out) {
        if (!set) return;
        for (clistiter* it = clist_begin(set->set_list); it; it = clist_next(it)) {
            auto* item = static_cast<struct mailimap_set_item*>(clist_content(it));
            for (uint64_t u = item->set_first; u <= item->set_last && out.size() < 10000000; ++u)
                out.push_back(static_cast<uint32_t>(u));
        }
    };
    expand(source, from);
    expand(destination, to);
    // RFC 4315: the two sets name the messages in the same order.
    if (from.size() != to.size()) return;
    for (size_t i = 0; i < from.size(); ++i) copied.uids.emplace_back(from[i], to[i]);
}

}  // namespace

std::string ImapStatusText(ImapStatus status) {
    switch (status) {
        case ImapStatus::Ok: return "done";
        case ImapStatus::ConnectFailed: return "the server cannot be reached";
        case ImapStatus::TlsFailed: return "the secure connection (TLS) failed";
        case ImapStatus::CertificateRefused: return "the server's certificate is not trusted";
        case ImapStatus::StartTlsMissing: return "the server does not offer STARTTLS";
        case ImapStatus::PlainRefused:
            return "the account uses an unencrypted connection; allow it explicitly to connect without TLS";
        case ImapStatus::LoginRefused: return "the server refused the user name or password";
        case ImapStatus::ConnectionLost: return "the connection to the server was lost";
        case ImapStatus::CommandFailed: return "the server refused the command";
        case ImapStatus::FolderMissing: return "the folder cannot be opened on the server";
        case ImapStatus::NotConnected: return "not connected";
    }
    // Reached only for a value outside the enumerators.
    return "unknown";
}

// Keeps only hex digits, upper-cased, and puts a colon after every pair: "ab cd:Ef" becomes
// "AB:CD:EF". An odd count leaves a single digit at the end; empty text gives empty text.
std::string NormalizeFingerprint(const std::string& text) {
    std::string hex;
    for (char c : text)
        if (std::isxdigit(static_cast<unsigned char>(c))) hex += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string out;
    for (size_t i = 0; i < hex.size(); i += 2) {
        if (i) out += ':';
        out += hex.substr(i, 2);
    }
    return out;
}

CImapSession::CImapSession() : impl(std::make_unique<Impl>()) {}
// Logout sends LOGOUT only while a stream exists, so destroying an unconnected session sends
// nothing.
CImapSession::~CImapSession() { Logout(); }

bool CImapSession::Connected() const { return impl->imap != nullptr; }

// The server's text is saved before Close frees the handle. Callers turn CommandFailed into a more
// specific status (LoginRefused, FolderMissing), while ConnectionLost passes through unchanged.
ImapStatus CImapSession::Failed(int code) {
    if (impl->imap && impl->imap->imap_response) lastResponse = impl->imap->imap_response;
    switch (code) {
        case MAILIMAP_ERROR_STREAM:
        case MAILIMAP_ERROR_PARSE:
        case MAILIMAP_ERROR_FATAL:
        case MAILIMAP_ERROR_MEMORY:
            // The session is of no further use: a half-read answer cannot be resynchronised.
            impl->Close();
            selected.clear();
            return ImapStatus::ConnectionLost;
        default: return ImapStatus::CommandFailed;
    }
}

ImapStatus CImapSession::Connect(const STR_IMAP_ENDPOINT& endpoint) {
    // Everything from a previous connection is reset first; a plain connection without allowPlain
    // is refused before any network traffic.
    impl->Close();
    selected.clear();
    fingerprint.clear();
    certificateProblem.clear();
    if (endpoint.security == ImapSecurity::Plain && !endpoint.allowPlain) return ImapStatus::PlainRefused;
    impl->imap = mailimap_new(0, nullptr);
    if (!impl->imap) return ImapStatus::ConnectFailed;
    mailimap_set_timeout(impl->imap, endpoint.timeoutSeconds);
    impl->serverName = endpoint.host;
    impl->user = endpoint.user;
    const auto port = static_cast<uint16_t>(endpoint.port);
    int r;
    if (endpoint.security == ImapSecurity::Tls)
        r = mailimap_ssl_connect_with_callback(impl->imap, endpoint.host.c_str(), port, SetServerName, &impl->serverName);
    else
        r = mailimap_socket_connect(impl->imap, endpoint.host.c_str(), port);
    // libetpan reports a successful greeting with any of these three codes.
    if (r != MAILIMAP_NO_ERROR && r != MAILIMAP_NO_ERROR_AUTHENTICATED && r != MAILIMAP_NO_ERROR_NON_AUTHENTICATED) {
        impl->Close();
        return r == MAILIMAP_ERROR_SSL ? ImapStatus::TlsFailed : ImapStatus::ConnectFailed;
    }
    if (endpoint.security == ImapSecurity::StartTls) {
        // mailimap_has_extension looks at the capabilities stored in the handle, so they are read
        // before STARTTLS is checked.
        ReadCapabilities();
        if (!mailimap_has_extension(impl->imap, const_cast<char*>("STARTTLS"))) {
            impl->Close();
            return ImapStatus::StartTlsMissing;
        }
        r = mailimap_socket_starttls_with_callback(impl->imap, SetServerName, &impl->serverName);
        if (r != MAILIMAP_NO_ERROR) {
            impl->Close();
            return r == MAILIMAP_ERROR_STARTTLS ? ImapStatus::StartTlsMissing : ImapStatus::TlsFailed;
        }
    }
    // Runs for Tls and StartTls. On refusal the handle is closed, but fingerprint and
    // certificateProblem stay set for the caller to show.
    if (endpoint.security != ImapSecurity::Plain) {
        const ImapStatus verified = VerifyCertificate(endpoint);
        if (verified != ImapStatus::Ok) {
            impl->Close();
            return verified;
        }
    }
    return ImapStatus::Ok;
}

// The fingerprint comes from the first certificate of the chain, the server's own. It is taken
// before import, so it is set even when a certificate cannot be read. Verification needs the whole
// chain to import, the system store to load, the chain to verify, and the host name to match the
// first certificate. Any other outcome leaves certificateProblem set and falls back to the
// accepted fingerprints.
ImapStatus CImapSession::VerifyCertificate(const STR_IMAP_ENDPOINT& endpoint) {
    carray* chain = mailstream_get_certificate_chain(impl->imap->imap_stream);
    if (!chain || carray_count(chain) == 0) {
        if (chain) mailstream_certificate_chain_free(chain);
        certificateProblem = "the server sent no certificate";
        return ImapStatus::CertificateRefused;
    }
    std::vector<gnutls_x509_crt_t> certificates;
    bool imported = true;
    for (unsigned i = 0; i < carray_count(chain); ++i) {
        auto* der = static_cast<MMAPString*>(carray_get(chain, i));
        if (i == 0) fingerprint = HexFingerprint(reinterpret_cast<const unsigned char*>(der->str), der->len);
        gnutls_x509_crt_t certificate;
        gnutls_x509_crt_init(&certificate);
        gnutls_datum_t datum{reinterpret_cast<unsigned char*>(der->str), static_cast<unsigned>(der->len)};
        if (gnutls_x509_crt_import(certificate, &datum, GNUTLS_X509_FMT_DER) < 0) {
            gnutls_x509_crt_deinit(certificate);
            imported = false;
            break;
        }
        certificates.push_back(certificate);
    }
    mailstream_certificate_chain_free(chain);

    bool trusted = false;
    if (imported && !certificates.empty()) {
        gnutls_x509_trust_list_t trust;
        if (gnutls_x509_trust_list_init(&trust, 0) == 0) {
            // The call returns how many trusted certificates it loaded; zero means there is
            // nothing to verify against.
            if (gnutls_x509_trust_list_add_system_trust(trust, 0, 0) > 0) {
                unsigned status = 0;
                const int r = gnutls_x509_trust_list_verify_crt(trust, certificates.data(),
                                                                static_cast<unsigned>(certificates.size()), 0, &status, nullptr);
                // Only a zero return together with an empty status bit set means the chain
                // verified.
                if (r == 0 && status == 0) {
                    if (gnutls_x509_crt_check_hostname2(certificates[0], endpoint.host.c_str(), 0) != 0)
                        trusted = true;
                    else
                        certificateProblem = "the certificate is not for " + endpoint.host;
                } else {
                    gnutls_datum_t text{};
                    // GnuTLS turns the status bits into readable text, which must be released with
                    // gnutls_free.
                    if (gnutls_certificate_verification_status_print(status, GNUTLS_CRT_X509, &text, 0) == 0) {
                        certificateProblem = reinterpret_cast<const char*>(text.data);
                        gnutls_free(text.data);
                    } else {
                        certificateProblem = "the certificate cannot be verified";
                    }
                }
            } else {
                certificateProblem = "the system's trusted certificates cannot be read";
            }
            gnutls_x509_trust_list_deinit(trust, 0);
        }
    } else {
        certificateProblem = "the certificate cannot be read";
    }
    // The imported certificates are released on every path before the fingerprint check.
    for (auto c : certificates) gnutls_x509_crt_deinit(c);
    if (trusted) return ImapStatus::Ok;
    // A listed fingerprint is accepted whatever the failure, including a host-name mismatch;
    // certificateProblem still holds the reason in that case.
    for (const auto& accepted : endpoint.acceptedFingerprints)
        if (!fingerprint.empty() && NormalizeFingerprint(accepted) == fingerprint) return ImapStatus::Ok;
    return ImapStatus::CertificateRefused;
}

void CImapSession::ReadCapabilities() {
    struct mailimap_capability_data* data = nullptr;
    // Only the side effect is wanted: libetpan keeps the capabilities in the handle, and the
    // returned copy is freed.
    if (mailimap_capability(impl->imap, &data) == MAILIMAP_NO_ERROR && data) mailimap_capability_data_free(data);
}

// A NO or BAD answer becomes LoginRefused; a lost connection stays ConnectionLost.
ImapStatus CImapSession::Login(const std::string& password) {
    if (!impl->imap) return ImapStatus::NotConnected;
    const int r = mailimap_login(impl->imap, impl->user.c_str(), password.c_str());
    if (r != MAILIMAP_NO_ERROR) {
        const ImapStatus failed = Failed(r);
        return failed == ImapStatus::CommandFailed ? ImapStatus::LoginRefused : failed;
    }
    // The capabilities after login are the ones that count (MOVE, UIDPLUS).
    ReadCapabilities();
    move = mailimap_has_extension(impl->imap, const_cast<char*>("MOVE")) != 0;
    uidPlus = mailimap_has_extension(impl->imap, const_cast<char*>("UIDPLUS")) != 0;
    return ImapStatus::Ok;
}

void CImapSession::Logout() {
    // LOGOUT is sent only over a live stream; the handle and the selection are dropped either way.
    if (impl->imap && impl->imap->imap_stream) mailimap_logout(impl->imap);
    impl->Close();
    selected.clear();
}

ImapStatus CImapSession::ListFolders(std::vector<STR_IMAP_FOLDER>& folders) {
    folders.clear();
    if (!impl->imap) return ImapStatus::NotConnected;
    clist* list = nullptr;
    // Reference "" and pattern "*" list every folder at every level.
    const int r = mailimap_list(impl->imap, "", "*", &list);
    if (r != MAILIMAP_NO_ERROR) return Failed(r);
    for (clistiter* it = clist_begin(list); it; it = clist_next(it)) {
        auto* entry = static_cast<struct mailimap_mailbox_list*>(clist_content(it));
        STR_IMAP_FOLDER folder;
        folder.name = entry->mb_name;
        // A NIL delimiter arrives as 0 and is shown as '/'.
        folder.delimiter = entry->mb_delimiter ? entry->mb_delimiter : '/';
        if (entry->mb_flag) {
            if (entry->mb_flag->mbf_type == MAILIMAP_MBX_LIST_FLAGS_SFLAG &&
                entry->mb_flag->mbf_sflag == MAILIMAP_MBX_LIST_SFLAG_NOSELECT)
                folder.selectable = false;
            for (clistiter* f = clist_begin(entry->mb_flag->mbf_oflags); f; f = clist_next(f)) {
                auto* flag = static_cast<struct mailimap_mbx_list_oflag*>(clist_content(f));
                if (flag->of_type != MAILIMAP_MBX_LIST_OFLAG_FLAG_EXT || !flag->of_flag_ext) continue;
                const std::string name = flag->of_flag_ext;
                // Extension flags are compared ignoring case, so "trash" and "TRASH" both mark the
                // folder.
                if (strcasecmp(name.c_str(), "Trash") == 0) folder.trash = true;
                if (strcasecmp(name.c_str(), "Noselect") == 0 || strcasecmp(name.c_str(), "NonExistent") == 0)
                    folder.selectable = false;
            }
        }
        folders.push_back(folder);
    }
    mailimap_list_result_free(list);
    return ImapStatus::Ok;
}

ImapStatus CImapSession::Select(const std::string& folder, bool readOnly, uint32_t& uidValidity, uint32_t& exists) {
    if (!impl->imap) return ImapStatus::NotConnected;
    // Cleared before the command, so a failed SELECT leaves no folder recorded as selected.
    selected.clear();
    const int r = readOnly ? mailimap_examine(impl->imap, folder.c_str()) : mailimap_select(impl->imap, folder.c_str());
    if (r != MAILIMAP_NO_ERROR) {
        const ImapStatus failed = Failed(r);
        return failed == ImapStatus::CommandFailed ? ImapStatus::FolderMissing : failed;
    }
    // When the handle holds no selection information, both values read 0.
    uidValidity = impl->imap->imap_selection_info ? impl->imap->imap_selection_info->sel_uidvalidity : 0;
    exists = impl->imap->imap_selection_info ? impl->imap->imap_selection_info->sel_exists : 0;
    selected = folder;
    return ImapStatus::Ok;
}

ImapStatus CImapSession::Status(const std::string& folder, uint32_t& uidValidity, uint32_t& uidNext) {
    uidValidity = uidNext = 0;
    if (!impl->imap) return ImapStatus::NotConnected;
    struct mailimap_status_att_list* wanted = mailimap_status_att_list_new_empty();
    mailimap_status_att_list_add(wanted, MAILIMAP_STATUS_ATT_UIDVALIDITY);
    mailimap_status_att_list_add(wanted, MAILIMAP_STATUS_ATT_UIDNEXT);
    struct mailimap_mailbox_data_status* result = nullptr;
    const int r = mailimap_status(impl->imap, folder.c_str(), wanted, &result);
    mailimap_status_att_list_free(wanted);
    if (r != MAILIMAP_NO_ERROR) {
        const ImapStatus failed = Failed(r);
        return failed == ImapStatus::CommandFailed ? ImapStatus::FolderMissing : failed;
    }
    if (result && result->st_info_list)
        for (clistiter* it = clist_begin(result->st_info_list); it; it = clist_next(it)) {
            const auto* info = static_cast<struct mailimap_status_info*>(clist_content(it));
            if (info->st_att == MAILIMAP_STATUS_ATT_UIDVALIDITY) uidValidity = info->st_value;
            if (info->st_att == MAILIMAP_STATUS_ATT_UIDNEXT) uidNext = info->st_value;
        }
    if (result) mailimap_mailbox_data_status_free(result);
    // Both values must be present and non-zero; a server that omits UIDNEXT, for example, gives
    // CommandFailed.
    return uidValidity != 0 && uidNext != 0 ? ImapStatus::Ok : ImapStatus::CommandFailed;
}

ImapStatus CImapSession::FetchFrom(uint32_t firstUid, const std::vector<std::string>& headerFields,
                                   std::vector<STR_IMAP_FETCHED>& out) {
    // A last value of 0 stands for "*" in libetpan, and firstUid 0 is raised to 1. For "*" the
    // server also returns its highest message: with firstUid 50 and a highest UID of 42, message
    // 42 comes back and is erased here.
    const ImapStatus status = FetchSet(mailimap_set_new_interval(std::max<uint32_t>(firstUid, 1), 0), headerFields, false, out);
    std::erase_if(out, [firstUid](const STR_IMAP_FETCHED& f) { return f.uid < firstUid; });
    return status;
}

ImapStatus CImapSession::Fetch(const std::vector<uint32_t>& uids, const std::vector<std::string>& headerFields,
                               bool wholeMessage, std::vector<STR_IMAP_FETCHED>& out) {
    // An empty list asks for 1:*, every message of the selected folder.
    return FetchSet(uids.empty() ? mailimap_set_new_interval(1, 0) : UidSet(uids), headerFields, wholeMessage, out);
}

// Takes ownership of set and frees it on every path. The header names are duplicated into a list
// that belongs to the fetch type. BODY.PEEK leaves \Seen untouched. When both the header fields
// and the whole message are asked for, their bytes are appended one after the other in the order
// the server sends them.
ImapStatus CImapSession::FetchSet(struct mailimap_set* set, const std::vector<std::string>& headerFields, bool wholeMessage,
                                  std::vector<STR_IMAP_FETCHED>& out) {
    out.clear();
    if (!impl->imap) {
        mailimap_set_free(set);
        return ImapStatus::NotConnected;
    }
    struct mailimap_fetch_type* type = mailimap_fetch_type_new_fetch_att_list_empty();
    mailimap_fetch_type_new_fetch_att_list_add(type, mailimap_fetch_att_new_uid());
    mailimap_fetch_type_new_fetch_att_list_add(type, mailimap_fetch_att_new_rfc822_size());
    mailimap_fetch_type_new_fetch_att_list_add(type, mailimap_fetch_att_new_flags());
    if (!headerFields.empty()) {
        clist* names = clist_new();
        for (const auto& name : headerFields) clist_append(names, strdup(name.c_str()));
        struct mailimap_section* section = mailimap_section_new_header_fields(mailimap_header_list_new(names));
        mailimap_fetch_type_new_fetch_att_list_add(type, mailimap_fetch_att_new_body_peek_section(section));
    }
    if (wholeMessage)
        mailimap_fetch_type_new_fetch_att_list_add(type, mailimap_fetch_att_new_body_peek_section(mailimap_section_new(nullptr)));
    clist* result = nullptr;
    const int r = mailimap_uid_fetch(impl->imap, set, type, &result);
    mailimap_fetch_type_free(type);
    mailimap_set_free(set);
    if (r != MAILIMAP_NO_ERROR) return Failed(r);
    for (clistiter* it = clist_begin(result); it; it = clist_next(it)) {
        auto* message = static_cast<struct mailimap_msg_att*>(clist_content(it));
        STR_IMAP_FETCHED fetched;
        for (clistiter* a = clist_begin(message->att_list); a; a = clist_next(a)) {
            auto* item = static_cast<struct mailimap_msg_att_item*>(clist_content(a));
            // FLAGS () comes without a list.
            if (item->att_type == MAILIMAP_MSG_ATT_ITEM_DYNAMIC && item->att_data.att_dyn && item->att_data.att_dyn->att_list) {
                for (clistiter* f = clist_begin(item->att_data.att_dyn->att_list); f; f = clist_next(f)) {
                    auto* flag = static_cast<struct mailimap_flag_fetch*>(clist_content(f));
                    // Of all the flags, only \Deleted is recorded.
                    if (flag->fl_type == MAILIMAP_FLAG_FETCH_OTHER && flag->fl_flag &&
                        flag->fl_flag->fl_type == MAILIMAP_FLAG_DELETED)
                        fetched.deleted = true;
                }
            } else if (item->att_type == MAILIMAP_MSG_ATT_ITEM_STATIC && item->att_data.att_static) {
                const auto* s = item->att_data.att_static;
                switch (s->att_type) {
                    case MAILIMAP_MSG_ATT_UID: fetched.uid = s->att_data.att_uid; break;
                    case MAILIMAP_MSG_ATT_RFC822_SIZE: fetched.size = s->att_data.att_rfc822_size; break;
                    case MAILIMAP_MSG_ATT_BODY_SECTION:
                        if (s->att_data.att_body_section && s->att_data.att_body_section->sec_body_part)
                            fetched.bytes.append(s->att_data.att_body_section->sec_body_part,
                                                 s->att_data.att_body_section->sec_length);
                        break;
                    default: break;
                }
            }
        }
        // Untagged FETCH answers without a UID (flag changes of other clients) are not ours.
        if (fetched.uid != 0) out.push_back(std::move(fetched));
    }
    // Frees the answer list; each fetched result already holds its own copies.
    mailimap_fetch_list_free(result);
    return ImapStatus::Ok;
}

namespace {
// mailimap_uidplus_uid_move and mailimap_uidplus_uid_copy: the same call, the same COPYUID answer.
using UidPlusTransfer = int (*)(mailimap*, mailimap_set*, const char*, uint32_t*, mailimap_set**, mailimap_set**);

// The libetpan result code of the call.
int UidTransfer(mailimap* imap, UidPlusTransfer call, const std::vector<uint32_t>& uids,
                       const std::string& destination, STR_IMAP_COPIED& copied) {
    // libetpan fills validity and the two COPYUID sets only when the server answers with COPYUID.
    // Without it, validity stays 0 and no pairs are added.
    struct mailimap_set* set = UidSet(uids);
    struct mailimap_set* source = nullptr;
    struct mailimap_set* target = nullptr;
    uint32_t validity = 0;
    const int r = call(imap, set, destination.c_str(), &validity, &source, &target);
    mailimap_set_free(set);
    if (r == MAILIMAP_NO_ERROR) {
        copied.destinationUidValidity = validity;
        CopiedPairs(source, target, copied);
    }
    if (source) mailimap_set_free(source);
    if (target) mailimap_set_free(target);
    return r;
}
}  // namespace

ImapStatus CImapSession::UidMove(const std::vector<uint32_t>& uids, const std::string& destination,
                                 STR_IMAP_COPIED& copied) {
    // Reset first, so a failure returns no pairs.
    copied = {};
    if (!impl->imap) return ImapStatus::NotConnected;
    const int r = UidTransfer(impl->imap, &mailimap_uidplus_uid_move, uids, destination, copied);
    return r == MAILIMAP_NO_ERROR ? ImapStatus::Ok : Failed(r);
}

ImapStatus CImapSession::UidCopy(const std::vector<uint32_t>& uids, const std::string& destination,
                                 STR_IMAP_COPIED& copied) {
    copied = {};
    if (!impl->imap) return ImapStatus::NotConnected;
    const int r = UidTransfer(impl->imap, &mailimap_uidplus_uid_copy, uids, destination, copied);
    return r == MAILIMAP_NO_ERROR ? ImapStatus::Ok : Failed(r);
}

ImapStatus CImapSession::StoreDeleted(const std::vector<uint32_t>& uids, bool add) {
    if (!impl->imap) return ImapStatus::NotConnected;
    struct mailimap_set* set = UidSet(uids);
    struct mailimap_flag_list* flags = mailimap_flag_list_new_empty();
    mailimap_flag_list_add(flags, mailimap_flag_new_deleted());
    // The SILENT forms ask the server not to answer with the new flags.
    struct mailimap_store_att_flags* store = add ? mailimap_store_att_flags_new_add_flags_silent(flags)
                                                 : mailimap_store_att_flags_new_remove_flags_silent(flags);
    const int r = mailimap_uid_store(impl->imap, set, store);
    mailimap_store_att_flags_free(store);
    mailimap_set_free(set);
    return r == MAILIMAP_NO_ERROR ? ImapStatus::Ok : Failed(r);
}

ImapStatus CImapSession::UidExpunge(const std::vector<uint32_t>& uids) {
    if (!impl->imap) return ImapStatus::NotConnected;
    // An empty list sends nothing and counts as done.
    if (uids.empty()) return ImapStatus::Ok;
    struct mailimap_set* set = UidSet(uids);
    const int r = mailimap_uid_expunge(impl->imap, set);
    mailimap_set_free(set);
    return r == MAILIMAP_NO_ERROR ? ImapStatus::Ok : Failed(r);
}

ImapStatus CImapSession::Create(const std::string& folder) {
    if (!impl->imap) return ImapStatus::NotConnected;
    // Any refusal, including one for an existing folder, comes back from Failed as CommandFailed.
    const int r = mailimap_create(impl->imap, folder.c_str());
    return r == MAILIMAP_NO_ERROR ? ImapStatus::Ok : Failed(r);
}

ImapStatus CImapSession::Append(const std::string& folder, const std::string& message) {
    if (!impl->imap) return ImapStatus::NotConnected;
    // The message is appended without flags or a date.
    const int r = mailimap_append_simple(impl->imap, folder.c_str(), message.data(), message.size());
    return r == MAILIMAP_NO_ERROR ? ImapStatus::Ok : Failed(r);
}
