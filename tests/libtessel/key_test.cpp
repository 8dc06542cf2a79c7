// Key pairs, key protection and symmetric keys: what GenPrivateKey makes
// signs and verifies, passwords come and go, and the belt key functions
// match the standard.
#include <openssl/asn1t.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <fstream>
#include <sstream>
#include <string>

#include "key_test_support.h"
#include "support/openssl_command.h"

namespace {

using namespace tesseltest;
using testsupport::load_vectors;
using testsupport::records_of;

class Keys : public Tessel {};

const std::string kMessage = "message to be signed";
constexpr char kPassword[] = "correct horse";
constexpr char kOtherPassword[] = "battery staple";

bool encrypted(const std::string& pem) {
  return pem.find("-----BEGIN ENCRYPTED PRIVATE KEY-----") == 0;
}
bool plain(const std::string& pem) {
  return pem.find("-----BEGIN PRIVATE KEY-----") == 0;
}

Bytes raw_private_key(const std::string& pem, const char* password) {
  const Case rec(GetPrivateKey(bytes(pem), len(pem), password));
  EXPECT_EQ(rec->status, 0);
  return key_of(rec.get());
}

// A self-signed certificate over the key pair, made with OpenSSL.
std::string certificate_for(const Bytes& raw_private) {
  Pkey key(EVP_PKEY_new_raw_private_key(OBJ_sn2nid("bign-pubkey"), nullptr, raw_private.data(),
                                        raw_private.size()));
  Cert x(X509_new());
  int md = NID_undef;
  const bool ok = key && x && X509_set_version(x.get(), 2) &&
                  ASN1_INTEGER_set(X509_get_serialNumber(x.get()), 7) &&
                  X509_NAME_add_entry_by_txt(X509_get_subject_name(x.get()), "CN", MBSTRING_ASC,
                                             bytes(std::string("key owner")), -1, -1, 0) &&
                  X509_set_issuer_name(x.get(), X509_get_subject_name(x.get())) &&
                  X509_gmtime_adj(X509_getm_notBefore(x.get()), 0) &&
                  X509_gmtime_adj(X509_getm_notAfter(x.get()), 3600) &&
                  X509_set_pubkey(x.get(), key.get()) &&
                  EVP_PKEY_get_default_digest_nid(key.get(), &md) > 0 &&
                  X509_sign(x.get(), key.get(), EVP_get_digestbynid(md)) > 0;
  return ok ? pem_of(x.get()) : std::string();
}

int32_t verify(const std::string& signer, const Bytes& signature) {
  const Case rec(VerifySign(bytes(kMessage), len(kMessage), bytes(signer), len(signer),
                            signature.data(), len(signature)));
  return rec->status;
}

TEST_F(Keys, GeneratedPairsSignAndVerifyAtEveryLevel) {
  const Bytes seed = {1, 2, 3, 4, 5};
  for (const int32_t level : {128, 192, 256}) {
    for (const char* password : {static_cast<const char*>(nullptr), kPassword}) {
      for (const bool seeded : {false, true}) {
        SCOPED_TRACE(testing::Message()
                     << level << (password ? " password" : "") << (seeded ? " seed" : ""));
        const Case pair(
            GenPrivateKey(level, password, seeded ? seed.data() : nullptr, seeded ? len(seed) : 0));
        ASSERT_EQ(pair->status, 0);
        const std::string key = key_text(pair.get()), pub = public_key_text(pair.get());
        EXPECT_TRUE(password ? encrypted(key) : plain(key));
        EXPECT_EQ(pub.find("-----BEGIN PUBLIC KEY-----"), 0u);
        const Bytes raw = raw_private_key(key, password);
        EXPECT_EQ(raw.size(), static_cast<std::size_t>(level / 4));

        const Case sig(CreateSign(bytes(kMessage), len(kMessage), bytes(key), len(key), password));
        ASSERT_EQ(sig->status, 0);
        const Bytes signature = signature_of(sig.get());
        EXPECT_EQ(verify(pub, signature), 0);
        const std::string cert = certificate_for(raw);
        ASSERT_FALSE(cert.empty());
        EXPECT_EQ(verify(cert, signature), 0);
        Bytes damaged = signature;
        damaged[3] ^= 1;
        EXPECT_EQ(verify(pub, damaged), TESSEL_VERIFY_FAILED);
      }
    }
  }
}

TEST_F(Keys, SameSeedStillGivesNewPairs) {
  const Bytes seed(32, 9);
  const Case a(GenPrivateKey(128, nullptr, seed.data(), len(seed)));
  const Case b(GenPrivateKey(128, nullptr, seed.data(), len(seed)));
  EXPECT_NE(public_key_text(a.get()), public_key_text(b.get()));
}

TEST_F(Keys, GenPrivateKeyStatuses) {
  const Bytes seed(8, 1);
  const struct {
    int32_t level;
    const char* password;
    const unsigned char* seed;
    int32_t seed_len;
    int32_t status;
  } cases[] = {{160, nullptr, nullptr, 0, TESSEL_UNSUPPORTED_LEVEL},
               {0, nullptr, nullptr, 0, TESSEL_UNSUPPORTED_LEVEL},
               {128, "1234567", nullptr, 0, TESSEL_SHORT_PASSWORD},
               {128, "", nullptr, 0, TESSEL_SHORT_PASSWORD},
               {128, "12345678", nullptr, 0, 0},
               {128, nullptr, seed.data(), -1, TESSEL_UPDATE_FAILED}};
  for (const auto& c : cases) {
    const Case rec(GenPrivateKey(c.level, c.password, c.seed, c.seed_len));
    EXPECT_EQ(rec->status, c.status) << c.level << " " << (c.password ? c.password : "-");
    if (c.status != 0) {
      EXPECT_EQ(rec->key, nullptr);
    }
  }
}

TEST_F(Keys, SetPrivateKeyIsDeterministicAndChecksTheBytes) {
  Bytes d(32, 0);
  d[0] = 0x2A;  // little-endian 42: well below the order
  const Case a(SetPrivateKey(128, nullptr, d.data(), len(d)));
  const Case b(SetPrivateKey(128, kPassword, d.data(), len(d)));
  ASSERT_EQ(a->status, 0);
  ASSERT_EQ(b->status, 0);
  EXPECT_EQ(public_key_text(a.get()), public_key_text(b.get()));
  EXPECT_EQ(raw_private_key(key_text(b.get()), kPassword), d);

  const Bytes zeros(32, 0), too_big(32, 0xFF), long_key(40, 1);
  const struct {
    int32_t level;
    const unsigned char* key;
    int32_t key_len;
    int32_t status;
  } cases[] = {{128, d.data(), 31, TESSEL_BAD_LENGTH},
               {192, d.data(), 32, TESSEL_BAD_LENGTH},
               {128, nullptr, 32, TESSEL_BAD_LENGTH},
               {160, long_key.data(), 40, TESSEL_UNSUPPORTED_LEVEL},
               {128, zeros.data(), 32, TESSEL_KEYGEN_FAILED},
               {128, too_big.data(), 32, TESSEL_KEYGEN_FAILED}};
  for (const auto& c : cases) {
    const Case rec(SetPrivateKey(c.level, nullptr, c.key, c.key_len));
    EXPECT_EQ(rec->status, c.status) << c.level << " " << c.key_len;
    EXPECT_EQ(rec->key, nullptr);
  }
}

TEST_F(Keys, PublicKeyFromKeyCertificateOrRequest) {
  const Signer s = make_signer("B");
  const Req req = make_request(s.key.get());
  const std::string req_pem = pem_of(req.get());
  const std::string cert_der(s.cert_der.begin(), s.cert_der.end());
  for (const std::string& input : {s.pubkey_pem, s.cert_pem, cert_der, req_pem}) {
    const Case rec(GetPublicKey(bytes(input), len(input)));
    ASSERT_EQ(rec->status, 0);
    EXPECT_EQ(public_key_text(rec.get()), s.pubkey_pem);
  }
  EXPECT_EQ(Case(GetPublicKey(bytes(kMessage), len(kMessage)))->status, TESSEL_BAD_PUBLIC_KEY);
  EXPECT_EQ(Case(GetPublicKey(nullptr, 0))->status, TESSEL_BAD_PUBLIC_KEY);
}

TEST_F(Keys, GetPrivateKeyStatuses) {
  const Signer bign = make_signer("C", kPassword);
  const Signer ec = make_signer("EC");
  EXPECT_EQ(raw_private_key(bign.key_pem, kPassword).size(), 64u);
  EXPECT_EQ(Case(GetPrivateKey(bytes(bign.key_pem), len(bign.key_pem), kOtherPassword))->status,
            TESSEL_BAD_PRIVATE_KEY);
  EXPECT_EQ(Case(GetPrivateKey(bytes(ec.key_pem), len(ec.key_pem), nullptr))->status,
            TESSEL_NOT_NATIONAL_KEY);
}

TEST_F(Keys, PasswordsComeAndGo) {
  const Case pair(GenPrivateKey(192, nullptr, nullptr, 0));
  const std::string original = key_text(pair.get());
  const Bytes raw = raw_private_key(original, nullptr);

  const Case protected_key(KeyProtect(bytes(original), len(original), kPassword));
  ASSERT_EQ(protected_key->status, 0);
  const std::string locked = key_text(protected_key.get());
  EXPECT_TRUE(encrypted(locked));
  EXPECT_EQ(raw_private_key(locked, kPassword), raw);

  const Case changed(ChangePassword(bytes(locked), len(locked), kPassword, kOtherPassword));
  ASSERT_EQ(changed->status, 0);
  const std::string relocked = key_text(changed.get());
  EXPECT_EQ(raw_private_key(relocked, kOtherPassword), raw);
  EXPECT_EQ(Case(GetPrivateKey(bytes(relocked), len(relocked), kPassword))->status,
            TESSEL_BAD_PRIVATE_KEY);

  const Case opened(KeyUnprotect(bytes(relocked), len(relocked), kOtherPassword));
  ASSERT_EQ(opened->status, 0);
  EXPECT_TRUE(plain(key_text(opened.get())));
  EXPECT_EQ(raw_private_key(key_text(opened.get()), nullptr), raw);

  const Case dropped(ChangePassword(bytes(locked), len(locked), kPassword, nullptr));
  ASSERT_EQ(dropped->status, 0);
  EXPECT_TRUE(plain(key_text(dropped.get())));
  const Case still_plain(KeyProtect(bytes(original), len(original), nullptr));
  EXPECT_TRUE(plain(key_text(still_plain.get())));
}

TEST_F(Keys, ProtectionStatuses) {
  const Case pair(GenPrivateKey(128, kPassword, nullptr, 0));
  const std::string locked = key_text(pair.get());
  const Case plain_pair(GenPrivateKey(128, nullptr, nullptr, 0));
  const std::string open = key_text(plain_pair.get());
  const struct {
    const char* what;
    CRYPTOCASE* rec;
    int32_t status;
  } cases[] = {
      {"protect an encrypted key", KeyProtect(bytes(locked), len(locked), kOtherPassword),
       TESSEL_BAD_PRIVATE_KEY},
      {"protect with a short password", KeyProtect(bytes(open), len(open), "short"),
       TESSEL_SHORT_PASSWORD},
      {"protect no key", KeyProtect(bytes(kMessage), len(kMessage), kPassword),
       TESSEL_BAD_PRIVATE_KEY},
      {"unprotect with a wrong password", KeyUnprotect(bytes(locked), len(locked), "wrong pass"),
       TESSEL_BAD_PRIVATE_KEY},
      {"change with a wrong old password",
       ChangePassword(bytes(locked), len(locked), kOtherPassword, kPassword),
       TESSEL_BAD_PRIVATE_KEY},
      {"change to a short password", ChangePassword(bytes(locked), len(locked), kPassword, "1234"),
       TESSEL_SHORT_PASSWORD}};
  for (const auto& c : cases) {
    const Case owned(c.rec);
    EXPECT_EQ(owned->status, c.status) << c.what;
    EXPECT_EQ(owned->key, nullptr) << c.what;
  }
}

// PBES2 with belt-ctr256, PBKDF2 over hmac-hbelt, 10,000 iterations: the
// parameters national key containers use.
TEST_F(Keys, PasswordProtectionUsesTheNationalAlgorithms) {
  const Case pair(GenPrivateKey(128, kPassword, nullptr, 0));
  const std::string pem = key_text(pair.get());
  std::unique_ptr<BIO, Free> bio(BIO_new_mem_buf(pem.data(), len(pem)));
  X509_SIG* sig = PEM_read_bio_PKCS8(bio.get(), nullptr, nullptr, nullptr);
  ASSERT_NE(sig, nullptr);
  const X509_ALGOR* alg = nullptr;
  X509_SIG_get0(sig, &alg, nullptr);
  EXPECT_EQ(OBJ_obj2nid(alg->algorithm), NID_pbes2);
  PBE2PARAM* pbe2 =
      static_cast<PBE2PARAM*>(ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBE2PARAM), alg->parameter));
  ASSERT_NE(pbe2, nullptr);
  EXPECT_STREQ(OBJ_nid2sn(OBJ_obj2nid(pbe2->encryption->algorithm)), "belt-ctr256");
  PBKDF2PARAM* kdf = static_cast<PBKDF2PARAM*>(
      ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBKDF2PARAM), pbe2->keyfunc->parameter));
  ASSERT_NE(kdf, nullptr);
  EXPECT_EQ(ASN1_INTEGER_get(kdf->iter), 10000);
  ASSERT_NE(kdf->prf, nullptr);
  EXPECT_STREQ(OBJ_nid2sn(OBJ_obj2nid(kdf->prf->algorithm)), "hmac-hbelt");
  PBKDF2PARAM_free(kdf);
  PBE2PARAM_free(pbe2);
  X509_SIG_free(sig);
}

// The stock command with our module opens the key with the password and
// finds the same public key.
TEST_F(Keys, PasswordProtectedKeyOpensWithTheOpensslCommand) {
  const Case pair(GenPrivateKey(256, kPassword, nullptr, 0));
  const testsupport::CommandFiles files;
  files.write("key.pem", key_text(pair.get()));
  ASSERT_TRUE(files.run("pkey", "-in \"" + files.path("key.pem") + "\" -passin pass:\"" +
                                    kPassword + "\" -pubout -out \"" + files.path("pub.pem") +
                                    "\""));
  EXPECT_EQ(files.read("pub.pem"), public_key_text(pair.get()));
}

TEST_F(Keys, EncryptKeysAreFreshThirtyTwoBytes) {
  const Bytes seed = {7, 7, 7};
  const Case a(GenEncryptKey(seed.data(), len(seed)));
  const Case b(GenEncryptKey(seed.data(), len(seed)));
  const Case c(GenEncryptKey(nullptr, 0));
  for (const Case* rec : {&a, &b, &c}) {
    ASSERT_EQ((*rec)->status, 0);
    EXPECT_EQ((*rec)->key_len, 32);
  }
  EXPECT_NE(key_of(a.get()), key_of(b.get()));
  EXPECT_EQ(Case(GenEncryptKey(seed.data(), -1))->status, TESSEL_UPDATE_FAILED);
}

TEST_F(Keys, BeltKeyFunctionsMatchTheStandard) {
  const auto all = load_vectors("belt_keys.txt");
  for (const auto& r : records_of(all, "belt-keyexpand")) {
    const Bytes key = r.bytes("key");
    const Case rec(KeyExpansion(key.data(), len(key)));
    ASSERT_EQ(rec->status, 0) << r.where();
    EXPECT_EQ(key_of(rec.get()), r.bytes("out")) << r.where();
  }
  for (const auto& r : records_of(all, "belt-keyrep")) {
    const Bytes key = r.bytes("key"), out = r.bytes("out");
    const Case rec(KeyConversion(key.data(), len(key), r.bytes("level").data(),
                                 r.bytes("header").data(), len(out)));
    ASSERT_EQ(rec->status, 0) << r.where();
    EXPECT_EQ(key_of(rec.get()), out) << r.where();
  }
}

TEST_F(Keys, BeltKeyFunctionStatuses) {
  const Bytes key(32, 0x5A), zeros(16, 0);
  const Case defaults(KeyConversion(key.data(), 32, nullptr, nullptr, 24));
  const Case explicit_zeros(KeyConversion(key.data(), 32, zeros.data(), zeros.data(), 24));
  ASSERT_EQ(defaults->status, 0);
  EXPECT_EQ(key_of(defaults.get()), key_of(explicit_zeros.get()));
  const struct {
    const char* what;
    CRYPTOCASE* rec;
    int32_t status;
  } cases[] = {
      {"expand 20 bytes", KeyExpansion(key.data(), 20), TESSEL_UNSUPPORTED_LEVEL},
      {"expand nothing", KeyExpansion(nullptr, 16), TESSEL_UNSUPPORTED_LEVEL},
      {"convert to more than the key", KeyConversion(key.data(), 16, nullptr, nullptr, 32),
       TESSEL_BAD_LENGTH},
      {"convert to 20 bytes", KeyConversion(key.data(), 32, nullptr, nullptr, 20),
       TESSEL_BAD_LENGTH},
      {"convert to nothing", KeyConversion(key.data(), 32, nullptr, nullptr, 0), TESSEL_NO_MEMORY}};
  for (const auto& c : cases) {
    const Case owned(c.rec);
    EXPECT_EQ(owned->status, c.status) << c.what;
    EXPECT_EQ(owned->key, nullptr) << c.what;
  }
}

}  // namespace
