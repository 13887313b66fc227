// Timestamps on test signatures, made as a timestamping authority makes them: an RFC 3161 token
// (a SignedData over a TSTInfo whose message imprint is the hash of the signature value), or
// the older PKCS #9 countersignature (a SignerInfo over the signature value with a signing
// time), by a test authority, vouching for a time the test chooses.
#pragma once

#include <openssl/pkcs7.h>

#include <ctime>

#include "support/test_certificates.h"

namespace kelvo::testing {

enum class TimestampForm { Rfc3161Token, Countersignature };

struct TimestampSpec {
    TimestampForm form = TimestampForm::Rfc3161Token;
    SigningCertificate authority;  // MakeTimestampingCertificate
    std::time_t time = 0;          // what it vouches for, seconds since 1970
    // Fault: the imprint (the countersignature's message digest) is of other bytes than the
    // signature value.
    bool overOtherBytes = false;
};

// Adds the timestamp to the unsigned attributes of `info`, which is signed already, over its
// signature value. A countersigner's certificates go into `signedData`, which holds `info`; a
// token carries its own.
void AddTimestamp(PKCS7& signedData, PKCS7_SIGNER_INFO& info, const TimestampSpec& timestamp);

}  // namespace kelvo::testing
