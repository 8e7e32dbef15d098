#pragma once
// Checks the Ed25519 signature of a downloaded update against the public
// key the program was built with (OpenSSL).

#include <QByteArray>
#include <QByteArrayView>

namespace varnel {

enum class SignatureCheck {
  Valid,
  Invalid,            // a well-formed signature that does not match the data
  MalformedSignature, // not base64 of 64 bytes
  MalformedKey,       // not base64 of a 32-byte Ed25519 public key
};

// publicKeyBase64 and signatureBase64 are standard base64 (surrounding
// blanks ignored): the raw 32-byte key and the raw 64-byte signature.
SignatureCheck verifyEd25519(const QByteArray &publicKeyBase64, QByteArrayView data, const QByteArray &signatureBase64);

} // namespace varnel
