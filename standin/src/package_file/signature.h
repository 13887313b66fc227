// The check of a package's signature, AppxSignature.p7x, in the platform's order: the
// signature file itself, the digests of the parts it signs, its timestamp when it carries one,
// the signer's trust and usage (at the timestamp's time, else now). The manifest's Publisher is
// compared with the signer's subject afterwards (PublisherMismatch), once the manifest is read.
#pragma once

#include <string>
#include <variant>

#include "package_file/package_file.h"
#include "package_file/package_source.h"
#include "package_file/trust_list.h"

typedef struct zip zip_t;

namespace standin::package_file {

struct PackageArchive;

struct SignatureCheck {
    bool signedPackage = false;
    std::u16string signerSubject;  // as the platform writes a name; when signed
};

// The signature of the archive whose footprint `contents` holds, checked against `trust`;
// unsigned when it carries no AppxSignature.p7x. `archive` is the libzip view of `file`.
std::variant<SignatureCheck, ReadError> CheckSignature(zip_t* archive, const PackageSource& file,
                                                       const PackageArchive& contents,
                                                       const TrustList& trust);

}  // namespace standin::package_file
