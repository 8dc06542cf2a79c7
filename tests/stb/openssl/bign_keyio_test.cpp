// bign keys in and out of OpenSSL's encodings the way the library moves
// them: PEM and DER public keys, PKCS#8 PEM plain and PBES2-encrypted with
// belt-ctr256 (10000 iterations), printing; and the OpenSSL 3.0 traps that
// callers must work around.
#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <cstring>

#include "bign_support.h"
#include "stb/stb.h"

namespace bigntest {
namespace {

class BignKeyIo : public Level {};
BIGN_LEVELS(BignKeyIo);

// The library's private-key writer: EVP_PKEY2PKCS8, then plain PEM or
// PKCS8_encrypt (OpenSSL's default salt, 10000 iterations) as encrypted PEM.
std::string write_private(EVP_PKEY* key, const EVP_CIPHER* cipher, const char* pass) {
  Own<PKCS8_PRIV_KEY_INFO> p8(EVP_PKEY2PKCS8(key));
  EXPECT_NE(p8, nullptr);
  Bio out = mem_bio();
  if (cipher == nullptr) {
    EXPECT_EQ(PEM_write_bio_PKCS8_PRIV_KEY_INFO(out.get(), p8.get()), 1);
  } else {
    Own<X509_SIG> sig(PKCS8_encrypt(-1, cipher, pass, static_cast<int>(std::strlen(pass)), nullptr,
                                    0, 10000, p8.get()));
    EXPECT_NE(sig, nullptr);
    if (sig == nullptr) return {};
    EXPECT_EQ(PEM_write_bio_PKCS8(out.get(), sig.get()), 1);
  }
  return text_of(out.get());
}

// The library's private-key reader: any private-key PEM block, plain or
// encrypted PKCS#8, then EVP_PKCS82PKEY.
Pkey read_private(const std::string& pem, const char* pass) {
  Bio in = mem_bio(pem);
  char* name = nullptr;
  unsigned char* data = nullptr;
  long len = 0;
  if (!PEM_bytes_read_bio(&data, &len, &name, "ANY PRIVATE KEY", in.get(), nullptr, nullptr)) {
    return nullptr;
  }
  Own<PKCS8_PRIV_KEY_INFO> p8;
  const unsigned char* p = data;
  if (std::strcmp(name, "PRIVATE KEY") == 0) {
    p8.reset(d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, len));
  } else if (std::strcmp(name, "ENCRYPTED PRIVATE KEY") == 0) {
    Own<X509_SIG> sig(d2i_X509_SIG(nullptr, &p, len));
    const char* pw = pass == nullptr ? "" : pass;
    if (sig != nullptr) {
      p8.reset(PKCS8_decrypt(sig.get(), pw, static_cast<int>(std::strlen(pw))));
    }
  }
  OPENSSL_free(name);
  OPENSSL_clear_free(data, static_cast<std::size_t>(len));
  return p8 == nullptr ? nullptr : Pkey(EVP_PKCS82PKEY(p8.get()));
}

Bytes private_octets(const EVP_PKEY* key) {
  Bytes d(BIGN_get_privkey(key, nullptr, 0));
  BIGN_get_privkey(key, d.data(), d.size());
  return d;
}

TEST_P(BignKeyIo, PublicKeyPemAndDer) {
  Pkey key = generate(level());
  Bio pem = mem_bio();
  ASSERT_EQ(PEM_write_bio_PUBKEY(pem.get(), key.get()), 1);
  const std::string text = text_of(pem.get());
  EXPECT_EQ(text.rfind("-----BEGIN PUBLIC KEY-----", 0), 0u);
  Bio in = mem_bio(text);
  Pkey from_pem(PEM_read_bio_PUBKEY(in.get(), nullptr, nullptr, nullptr));
  ASSERT_NE(from_pem, nullptr);
  EXPECT_EQ(EVP_PKEY_eq(from_pem.get(), key.get()), 1);
  EXPECT_EQ(BIGN_get_privkey(from_pem.get(), nullptr, 0), 0u);

  const Bytes spki = der(key.get(), i2d_PUBKEY);
  ASSERT_EQ(spki.size(), level() / 2 + (level() == 256 ? 33u : 31u));
  const unsigned char* p = spki.data();
  Pkey from_der(d2i_PUBKEY(nullptr, &p, static_cast<long>(spki.size())));
  ASSERT_NE(from_der, nullptr);
  EXPECT_EQ(EVP_PKEY_eq(from_der.get(), key.get()), 1);
  Bio dbio = mem_bio(spki);
  Pkey from_bio(d2i_PUBKEY_bio(dbio.get(), nullptr));
  ASSERT_NE(from_bio, nullptr);
  EXPECT_EQ(EVP_PKEY_eq(from_bio.get(), key.get()), 1);
}

TEST_P(BignKeyIo, PlainPkcs8LoadsWhateverThePassword) {
  Pkey key = generate(level());
  const std::string pem = write_private(key.get(), nullptr, nullptr);
  EXPECT_EQ(pem.rfind("-----BEGIN PRIVATE KEY-----", 0), 0u);
  for (const char* pass : {static_cast<const char*>(nullptr), "anything"}) {
    Pkey back = read_private(pem, pass);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(private_octets(back.get()), private_octets(key.get()));
    EXPECT_EQ(EVP_PKEY_eq(back.get(), key.get()), 1);
  }
  ERR_clear_error();
}

TEST_P(BignKeyIo, EncryptedPkcs8OpensWithTheRightPasswordOnly) {
  Pkey key = generate(level());
  const EVP_CIPHER* ctr = EVP_get_cipherbyname("belt-ctr256");
  ASSERT_NE(ctr, nullptr);
  const std::string pem = write_private(key.get(), ctr, "correct horse");
  ASSERT_EQ(pem.rfind("-----BEGIN ENCRYPTED PRIVATE KEY-----", 0), 0u);
  Pkey back = read_private(pem, "correct horse");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(private_octets(back.get()), private_octets(key.get()));
  for (const char* wrong :
       {"correct hors", "Correct horse", "", static_cast<const char*>(nullptr)}) {
    EXPECT_EQ(read_private(pem, wrong), nullptr) << (wrong == nullptr ? "(none)" : wrong);
  }
  ERR_clear_error();
}

// belt-kwp256 as the PBES2 scheme writes the container other
// implementations use ({belt-kwp256, NULL}, hmac-hbelt) and reads it back.
TEST_F(Bign, EncryptedPkcs8WithKeyWrapping) {
  Pkey key = generate(192);
  const std::string pem = write_private(key.get(), EVP_get_cipherbyname("belt-kwp256"), "pw-pw-pw");
  Pkey back = read_private(pem, "pw-pw-pw");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(EVP_PKEY_eq(back.get(), key.get()), 1);
  EXPECT_EQ(read_private(pem, "pw-pw-pX"), nullptr);
  Bio in = mem_bio(pem);
  Own<X509_SIG> sig(PEM_read_bio_PKCS8(in.get(), nullptr, nullptr, nullptr));
  ASSERT_NE(sig, nullptr);
  const X509_ALGOR* alg = nullptr;
  X509_SIG_get0(sig.get(), &alg, nullptr);
  const std::string hex = testsupport::to_hex(der(alg, i2d_X509_ALGOR));
  EXPECT_NE(hex.find("300D06092A7000020022651F490500"), std::string::npos) << hex;
  EXPECT_NE(hex.find("300D06092A7000020022652F0C0500"), std::string::npos) << hex;
  ERR_clear_error();
}

TEST_P(BignKeyIo, Printing) {
  Pkey key = generate(level());
  // Appended piece by piece: GCC 12 warns wrongly about operator+ here.
  std::string bits = "(";
  bits.append(std::to_string(2 * level())).append(" bit)");
  std::string curve = "Curve: bign-curve";
  curve.append(std::to_string(2 * level())).append("v1");
  struct Case {
    int (*print)(BIO*, const EVP_PKEY*, int, ASN1_PCTX*);
    const char* title;
    bool priv;
    bool pub;
  };
  for (const Case& c : {Case{EVP_PKEY_print_private, "bign Private-Key: ", true, true},
                        Case{EVP_PKEY_print_public, "bign Public-Key: ", false, true},
                        Case{EVP_PKEY_print_params, "bign Parameters: ", false, false}}) {
    Bio out = mem_bio();
    ASSERT_EQ(c.print(out.get(), key.get(), 2, nullptr), 1);
    const std::string text = text_of(out.get());
    SCOPED_TRACE(text);
    EXPECT_NE(text.find(std::string(c.title).append(bits)), std::string::npos);
    EXPECT_EQ(text.find("priv:") != std::string::npos, c.priv);
    EXPECT_EQ(text.find("pub:") != std::string::npos, c.pub);
    EXPECT_NE(text.find(curve), std::string::npos);
  }
}

// The C functions on keys made by other routes.
TEST_P(BignKeyIo, LoadParamsAndDeriveKeyPair) {
  Pkey empty(EVP_PKEY_new());
  EXPECT_EQ(BIGN_get_params(empty.get()), nullptr);
  ASSERT_EQ(BIGN_load_std_params(empty.get(), curve_oid(level())), 0);
  EXPECT_STREQ(BIGN_get_params(empty.get()), curve_oid(level()));
  EXPECT_EQ(BIGN_get_pubkey(empty.get(), nullptr, 0), 0u);
  EXPECT_EQ(BIGN_load_std_params(empty.get(), curve_oid(level())), 0);  // same curve again
  const unsigned other = level() == 128 ? 256 : 128;
  EXPECT_NE(BIGN_load_std_params(empty.get(), curve_oid(other)), 0);
  EXPECT_NE(BIGN_load_std_params(empty.get(), "1.2.112.0.2.0.34.101.45.3.9"), 0);

  for (const Record& r : bign_records("bign-keypair-from-bytes")) {
    if (std::stoul(r.text("level")) != level()) continue;
    SCOPED_TRACE(r.where());
    Pkey key = generate(level());
    const Bytes before = private_octets(key.get());
    Bytes d(level() / 4);
    Bytes q(level() / 2);
    const Bytes src = r.bytes("source");
    const int rc = BIGN_gen_keypair(key.get(), d.data(), q.data(), src.data(), src.size());
    if (r.has("result") && r.text("result") == "fail") {
      EXPECT_NE(rc, 0);
      EXPECT_EQ(private_octets(key.get()), before);
      continue;
    }
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(testsupport::to_hex(d), r.text("d"));
    EXPECT_EQ(testsupport::to_hex(q), r.text("Q"));
    EXPECT_EQ(private_octets(key.get()), d);
    // The derived pair is the key from now on: it signs and verifies.
    PkeyCtx check(EVP_PKEY_CTX_new(key.get(), nullptr));
    EXPECT_EQ(EVP_PKEY_check(check.get()), 1);
  }

  // Another key type keeps its own parameters.
  PkeyCtx ed(EVP_PKEY_CTX_new_from_name(nullptr, "ED25519", nullptr));
  EVP_PKEY* raw = nullptr;
  ASSERT_EQ(EVP_PKEY_keygen_init(ed.get()), 1);
  ASSERT_EQ(EVP_PKEY_keygen(ed.get(), &raw), 1);
  Pkey ed_key(raw);
  EXPECT_NE(BIGN_load_std_params(ed_key.get(), curve_oid(level())), 0);
  EXPECT_EQ(BIGN_get_params(ed_key.get()), nullptr);
}

// Tokens through the C functions: the given randomness makes the published
// token; results 1 and 2 are told apart.
TEST_F(Bign, TokensThroughTheCFunctions) {
  int made = 0;
  for (const Record& r : bign_records("bign-token")) {
    if (!r.has("rand")) continue;
    SCOPED_TRACE(r.where());
    const unsigned level = static_cast<unsigned>(std::stoul(r.text("level")));
    Pkey key(EVP_PKEY_new());
    ASSERT_EQ(BIGN_load_std_params(key.get(), curve_oid(level)), 0);
    const Bytes d = r.bytes("d");
    ASSERT_EQ(BIGN_gen_keypair(key.get(), nullptr, nullptr, d.data(), d.size()), 0);
    const Bytes secret = r.bytes("key");
    const Bytes header = r.bytes("header");
    const Bytes q = r.bytes("Q");
    const Bytes rand = r.bytes("rand");
    Bytes token(secret.size() + 16 + level / 4);
    ASSERT_EQ(BIGN_create_token(key.get(), q.data(), secret.data(), secret.size(), header.data(),
                                rand.data(), token.data()),
              0);
    EXPECT_EQ(testsupport::to_hex(token), r.text("token"));

    Bytes out(secret.size());
    EXPECT_EQ(BIGN_decode_token(key.get(), token.data(), token.size(), header.data(), d.data(),
                                out.data()),
              0);
    EXPECT_EQ(out, secret);
    Bytes wrong_header = header;
    wrong_header[0] ^= 1;
    EXPECT_EQ(BIGN_decode_token(key.get(), token.data(), token.size(), wrong_header.data(),
                                d.data(), out.data()),
              2);
    EXPECT_EQ(out, Bytes(out.size(), 0));  // wiped
    EXPECT_EQ(BIGN_decode_token(key.get(), token.data(), level / 4 + 31, header.data(), d.data(),
                                out.data()),
              1);
    Bytes not_a_point = token;
    std::fill(not_a_point.begin(), not_a_point.begin() + level / 4, 0xFF);  // x >= p
    EXPECT_EQ(BIGN_decode_token(key.get(), not_a_point.data(), not_a_point.size(), header.data(),
                                d.data(), out.data()),
              1);
    ++made;
  }
  EXPECT_GE(made, 3);
  // Too short a key to wrap, or no key at all.
  Pkey key = generate(128);
  Bytes token(15 + 16 + 32);
  const Bytes secret(15, 1);
  EXPECT_NE(BIGN_create_token(key.get(), nullptr, secret.data(), secret.size(), nullptr, nullptr,
                              token.data()),
            0);
  EXPECT_NE(BIGN_create_token(nullptr, nullptr, secret.data(), 16, nullptr, nullptr, token.data()),
            0);
}

// OpenSSL 3.0 traps, checked so that a change in OpenSSL shows up here:
// EVP_PKEY_dup refuses a key type it has no built-in copy for, and a
// successful PKCS#8 decode leaves the provider decoders' errors queued.
TEST_F(Bign, Trap_DupRefusesAndDecodeLeavesErrors) {
  Pkey key = generate(128);
  ERR_clear_error();
  EXPECT_EQ(EVP_PKEY_dup(key.get()), nullptr);
  ERR_clear_error();

  Own<PKCS8_PRIV_KEY_INFO> p8(EVP_PKEY2PKCS8(key.get()));
  ASSERT_NE(p8, nullptr);
  ERR_clear_error();
  Pkey back(EVP_PKCS82PKEY(p8.get()));
  ASSERT_NE(back, nullptr);
  EXPECT_NE(ERR_peek_error(), 0u) << "the decoder errors are gone: loaders may stop clearing";
  ERR_clear_error();
}

}  // namespace
}  // namespace bigntest
