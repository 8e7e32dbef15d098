/*
 * Verifies an Ed25519 signature with OpenSSL. The base64 key and signature are strictly decoded
 * and size-checked first, so bad input is reported as malformed before OpenSSL sees it. The raw
 * key then becomes an EVP_PKEY, a verify context is set up with no digest, and a one-shot
 * EVP_DigestVerify gives the verdict. The unique_ptr deleters free the key and the context on
 * every return path.
 */
#include "platform/UpdateSignature.h"

#include <openssl/evp.h>

#include <memory>

namespace varnel {

namespace {

constexpr qsizetype keySize = 32;
constexpr qsizetype signatureSize = 64;

// Strict base64: a stray character makes the value malformed rather than
// silently shorter.
QByteArray decodeBase64(const QByteArray &text, qsizetype expectedSize) {
  // Trimming before strict decoding lets surrounding blanks through, while any stray inner
  // character fails. A value of the wrong length, for example 31 decoded bytes for a key, yields
  // an empty array, which the caller reads as malformed.
  const auto result = QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
  if (!result || result.decoded.size() != expectedSize)
    return {};
  return result.decoded;
}

struct KeyFree {
  void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
  void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};

} // namespace

SignatureCheck verifyEd25519(const QByteArray &publicKeyBase64, QByteArrayView data,
                             const QByteArray &signatureBase64) {
  const QByteArray rawKey = decodeBase64(publicKeyBase64, keySize);
  if (rawKey.isEmpty())
    return SignatureCheck::MalformedKey;
  const QByteArray signature = decodeBase64(signatureBase64, signatureSize);
  if (signature.isEmpty())
    return SignatureCheck::MalformedSignature;

  std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_PKEY_new_raw_public_key(
      EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char *>(rawKey.constData()), keySize));
  // A null key from OpenSSL is reported as a malformed key too, not as an invalid signature.
  if (!key)
    return SignatureCheck::MalformedKey;
  std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
  // Ed25519 hashes internally: no digest, and the data in one piece.
  if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
    return SignatureCheck::Invalid;
  const int verdict =
      EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                       static_cast<size_t>(signature.size()), reinterpret_cast<const unsigned char *>(data.data()),
                       static_cast<size_t>(data.size()));
  // Only a return of exactly 1 counts as valid; 0 and negative error codes both read as Invalid.
  return verdict == 1 ? SignatureCheck::Valid : SignatureCheck::Invalid;
}

} // namespace varnel
