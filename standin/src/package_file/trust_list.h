// The certificates a package's signature may chain to: the trust store's, and those of the
// files that the environment variable KELVO_STANDIN_TRUST names (separated by the host's
// path-list separator, ':' or ';'), for a stand-in that runs inside another program's process,
// whose store no control of the caller's reaches.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "package_file/certificate.h"
#include "package_file/package_file.h"

namespace standin::package_file {

inline constexpr char kTrustVariable[] = "KELVO_STANDIN_TRUST";

struct TrustList {
    std::vector<std::string> certificates;  // DER, each one a certificate
    // A file the variable names that cannot be read or holds no certificate. Skipping it would
    // let a mistyped name look like an untrusted signer, so a signature checked against this
    // list is refused with this error instead, naming the file.
    std::optional<ReadError> problem;
};

// The certificates of the store (DER; what is no certificate is left out) and of the variable,
// as it is now.
TrustList LoadTrustList(const std::vector<std::string>& storeDer);

// The files the variable names now, in its order; empty entries are skipped.
struct TrustFile {
    enum class Problem { None, Unreadable, NoCertificate };
    std::string path;                        // UTF-8
    std::optional<Certificate> certificate;  // when the problem is None
    Problem problem = Problem::None;
    // "cannot be read", "holds no certificate (DER or PEM)"; empty without a problem.
    std::string ProblemText() const;
};
std::vector<TrustFile> TrustFilesOfEnvironment();

}  // namespace standin::package_file
