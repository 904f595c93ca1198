/*
 * Checks a server's certificate chain against the system's roots plus extra roots read from a PEM
 * file. read_extra_roots decodes every PEM certificate block into a memory store owned by
 * ExtraRoots. check_server_trust builds the chain with those roots and the certificates the server
 * sent. It clears the unknown-root fault only when the chain's root is one of the extra roots, and
 * then runs the SSL policy for the host name. Chain and Store close their handles when they go out
 * of scope, and system_text and chain_fault_text word the failures.
 */
#include "server_trust.h"

#include <winhttp.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

#include "core/native_text.h"
#include "platform/utf8_path.h"

namespace qv::win32 {

namespace {

// The system's text for a certificate or system error code.
std::string system_text(DWORD code) {
    // A message longer than 512 units makes FormatMessageW return 0, and the generic "certificate
    // error" text is used instead. Trailing blanks and line breaks are trimmed after the call.
    wchar_t buffer[512];
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK, nullptr, code, 0,
        buffer, static_cast<DWORD>(sizeof buffer / sizeof buffer[0]), nullptr);
    std::string text = length == 0 ? std::string("certificate error") : os::to_utf8_lossy(std::wstring(buffer, length));
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n')) text.pop_back();
    char hex[16];
    // Always 8 upper-case hex digits. For example, code 5 gives "0x00000005".
    std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(code));
    return "the server's certificate is not trusted: " + text + " (" + hex + ")";
}

// What is wrong with a chain, from the first fault of `faults` found; `status` is the chain's whole status.
std::string chain_fault_text(DWORD faults, DWORD status) {
    // The chain of else-ifs sets the priority: only the first matching fault is named, while the
    // full status still appears in hex. For example, a chain that is both revoked and expired is
    // reported as expired.
    constexpr DWORD NAME_CONSTRAINTS =
        CERT_TRUST_INVALID_NAME_CONSTRAINTS | CERT_TRUST_HAS_NOT_SUPPORTED_NAME_CONSTRAINT |
        CERT_TRUST_HAS_NOT_DEFINED_NAME_CONSTRAINT | CERT_TRUST_HAS_NOT_PERMITTED_NAME_CONSTRAINT |
        CERT_TRUST_HAS_EXCLUDED_NAME_CONSTRAINT;
    std::string why;
    if (faults & CERT_TRUST_IS_NOT_SIGNATURE_VALID) why = "a signature in its chain is not valid";
    else if (faults & (CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN))
        why = "its chain does not end in a trusted root";
    else if (faults & CERT_TRUST_IS_NOT_TIME_VALID) why = "a certificate of its chain has expired or is not yet valid";
    else if (faults & CERT_TRUST_IS_REVOKED) why = "a certificate of its chain has been revoked";
    else if (faults & CERT_TRUST_IS_NOT_VALID_FOR_USAGE) why = "it is not meant for a server";
    else if (faults & CERT_TRUST_INVALID_BASIC_CONSTRAINTS) why = "an issuer in its chain is not a CA";
    else if (faults & NAME_CONSTRAINTS) why = "its names break the name constraints of a CA in its chain";
    else why = "its chain is not valid";
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%lX", static_cast<unsigned long>(status));
    return "the server's certificate is not trusted: " + why + " (chain status " + hex + ")";
}

// Owns one chain context filled in through out(). It is freed once in the destructor, and copying
// is deleted so it is never freed twice.
class Chain {
public:
    Chain() = default;
    Chain(const Chain&) = delete;
    Chain& operator=(const Chain&) = delete;
    ~Chain() {
        if (chain_ != nullptr) CertFreeCertificateChain(chain_);
    }
    PCCERT_CHAIN_CONTEXT* out() { return &chain_; }
    PCCERT_CHAIN_CONTEXT get() const { return chain_; }

private:
    PCCERT_CHAIN_CONTEXT chain_ = nullptr;
};

// Takes over a store handle, which may be null, and closes it on destruction unless release() has
// handed it on to a new owner.
class Store {
public:
    explicit Store(HCERTSTORE store) : store_(store) {}
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;
    ~Store() {
        if (store_ != nullptr) CertCloseStore(store_, 0);
    }
    HCERTSTORE get() const { return store_; }
    HCERTSTORE release() { return std::exchange(store_, nullptr); }

private:
    HCERTSTORE store_;
};

}  // namespace

bool ExtraRoots::holds(PCCERT_CONTEXT certificate) const {
    PCCERT_CONTEXT each = nullptr;
    // CertEnumCertificatesInStore frees the context passed in as `each`. The loop therefore only
    // has to free the match it breaks out with; when the loop ends, it has already freed the last
    // one itself.
    while ((each = CertEnumCertificatesInStore(store_, each)) != nullptr) {
        if (each->cbCertEncoded == certificate->cbCertEncoded &&
            std::memcmp(each->pbCertEncoded, certificate->pbCertEncoded, each->cbCertEncoded) == 0) {
            CertFreeCertificateContext(each);
            return true;
        }
    }
    return false;
}

std::expected<std::shared_ptr<const ExtraRoots>, std::string> read_extra_roots(const std::string& path) {
    std::ifstream in(path_from_utf8(path), std::ios::binary);
    std::ostringstream bytes;
    // Reads the whole file into memory. A file that cannot be opened and a failed read give the
    // same error.
    if (!in || !(bytes << in.rdbuf())) return std::unexpected("could not read CA file " + path);
    const std::string text = bytes.str();

    Store store(CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr));
    if (store.get() == nullptr) return std::unexpected(system_text(GetLastError()));
    constexpr std::string_view BEGIN = "-----BEGIN CERTIFICATE-----";
    constexpr std::string_view END = "-----END CERTIFICATE-----";
    int count = 0;
    // Each search starts after the previous END marker, so any text between blocks is skipped.
    for (std::size_t at = text.find(BEGIN); at != std::string::npos; at = text.find(BEGIN, at)) {
        const std::size_t end = text.find(END, at);
        if (end == std::string::npos) return std::unexpected("an unfinished certificate in CA file " + path);
        const std::string_view block(text.data() + at, end + END.size() - at);
        DWORD size = 0;
        std::vector<BYTE> der;
        // Two calls: the first gets the decoded size, and the second decodes.
        // CRYPT_STRING_BASE64HEADER takes the block with its BEGIN and END lines.
        bool decoded = CryptStringToBinaryA(block.data(), static_cast<DWORD>(block.size()), CRYPT_STRING_BASE64HEADER,
                                            nullptr, &size, nullptr, nullptr) != FALSE;
        if (decoded) {
            der.resize(size);
            decoded = CryptStringToBinaryA(block.data(), static_cast<DWORD>(block.size()), CRYPT_STRING_BASE64HEADER,
                                           der.data(), &size, nullptr, nullptr) != FALSE &&
                      CertAddEncodedCertificateToStore(store.get(), X509_ASN_ENCODING, der.data(), size,
                                                       CERT_STORE_ADD_USE_EXISTING, nullptr) != FALSE;
        }
        if (!decoded) return std::unexpected("an invalid certificate in CA file " + path);
        ++count;
        at = end + END.size();
    }
    if (count == 0) return std::unexpected("no certificate in CA file " + path);
    // The store is released so that ExtraRoots becomes its only owner and closes it.
    return std::make_shared<const ExtraRoots>(store.release());
}

OpResult check_server_trust(PCCERT_CONTEXT certificate, const std::wstring& host, const ExtraRoots& extra) {
    // The further roots and what the server sent are where the chain's other certificates are looked for.
    Store others(CertOpenStore(CERT_STORE_PROV_COLLECTION, 0, 0, 0, nullptr));
    if (others.get() == nullptr || !CertAddStoreToCollection(others.get(), extra.store(), 0, 0) ||
        (certificate->hCertStore != nullptr && !CertAddStoreToCollection(others.get(), certificate->hCertStore, 0, 0)))
        return std::unexpected(system_text(GetLastError()));

    // A writable array is needed because rgpszUsageIdentifier takes LPSTR, not a const pointer.
    char server_auth[] = szOID_PKIX_KP_SERVER_AUTH;
    LPSTR usages[] = {server_auth};
    CERT_CHAIN_PARA para{};
    para.cbSize = sizeof para;
    para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
    para.RequestedUsage.Usage.cUsageIdentifier = 1;
    para.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
    Chain chain;
    // A null engine means the default chain engine, which trusts only the system's roots. That is
    // why extra roots show up as an unknown root.
    if (!CertGetCertificateChain(nullptr, certificate, nullptr, others.get(), &para, 0, nullptr, chain.out()))
        return std::unexpected(system_text(GetLastError()));

    // A chain built to a root of the further ones keeps the unknown-root fault: that root
    // stands in for a system root, and only for that fault. Any other fault ends the check
    // here, named as it is, whatever the SSL policy below would make of it (Wine's lets a
    // partial chain pass).
    std::wstring name = host;
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
    ssl.cbSize = sizeof ssl;
    ssl.dwAuthType = AUTHTYPE_SERVER;
    ssl.pwszServerName = name.data();
    const CERT_CHAIN_CONTEXT& built = *chain.get();
    const DWORD chain_status = built.TrustStatus.dwErrorStatus;
    DWORD faults = chain_status;
    // Only a single simple chain is looked at. Its last element is the root that has to match one
    // of the extra roots byte for byte.
    if ((faults & CERT_TRUST_IS_UNTRUSTED_ROOT) && built.cChain == 1) {
        const CERT_SIMPLE_CHAIN& simple = *built.rgpChain[0];
        if (simple.cElement > 0 && extra.holds(simple.rgpElement[simple.cElement - 1]->pCertContext)) {
            faults &= ~static_cast<DWORD>(CERT_TRUST_IS_UNTRUSTED_ROOT);
            // The SSL policy would reject the same unknown root again, so that one check is
            // switched off for it.
            ssl.fdwChecks = SECURITY_FLAG_IGNORE_UNKNOWN_CA;
        }
    }
    // Any fault still set ends the check here, before the policy runs.
    if (faults != CERT_TRUST_NO_ERROR) return std::unexpected(chain_fault_text(faults, chain_status));
    CERT_CHAIN_POLICY_PARA policy{};
    policy.cbSize = sizeof policy;
    policy.pvExtraPolicyPara = &ssl;
    CERT_CHAIN_POLICY_STATUS status{};
    status.cbSize = sizeof status;
    // A failed call and a policy error are separate cases. The policy result is in status.dwError,
    // and it covers the host name check.
    if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain.get(), &policy, &status))
        return std::unexpected(system_text(GetLastError()));
    if (status.dwError != 0) return std::unexpected(system_text(status.dwError));
    return {};
}

}  // namespace qv::win32
