#pragma once
// The server's certificate checked by the program itself, for a fetch that
// trusts further roots besides the system's: WinHTTP alone can trust only the
// system's.
#include <windows.h>
#include <wincrypt.h>

#include <expected>
#include <memory>
#include <string>

#include "platform/op_result.h"

namespace qv::win32 {

// The certificates of a PEM file, in a memory store of their own.
class ExtraRoots {
public:
    explicit ExtraRoots(HCERTSTORE store) : store_(store) {}
    ExtraRoots(const ExtraRoots&) = delete;
    ExtraRoots& operator=(const ExtraRoots&) = delete;
    ~ExtraRoots() { CertCloseStore(store_, 0); }
    HCERTSTORE store() const { return store_; }
    // Whether `certificate` is one of them, byte for byte.
    bool holds(PCCERT_CONTEXT certificate) const;

private:
    HCERTSTORE store_;
};

// Every "-----BEGIN CERTIFICATE-----" block of the PEM file at `path` (UTF-8).
// Fails when the file cannot be read, a block does not decode, or there is none.
std::expected<std::shared_ptr<const ExtraRoots>, std::string> read_extra_roots(const std::string& path);

// Whether the server that presented `certificate` (with the certificates it
// sent in the certificate's store) is to be trusted as `host`: its chain ends
// in a root of the system or in one of `extra`, every certificate of it valid
// now, the leaf meant for servers and naming `host`. Never weaker than the
// system's own check: the further roots only stand in for an unknown root.
OpResult check_server_trust(PCCERT_CONTEXT certificate, const std::wstring& host, const ExtraRoots& extra);

}  // namespace qv::win32
