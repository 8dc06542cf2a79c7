// hmac-hbelt as the PBKDF2 PRF: PBKDF2 against one computed here over
// stb::belt::Hmac, and a PBES2-encrypted private key (belt-ctr256 +
// hmac-hbelt) written as PEM and read back.
#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <cstring>
#include <string>

#include "evp_support.h"
#include "stb/belt/hmac.h"

namespace ossltest {
namespace {

// PBKDF2 written out: T_i = U_1 ^ ... ^ U_c, U_1 = PRF(P, S || INT(i)).
Bytes pbkdf2_by_hand(const std::string& pass, const Bytes& salt, unsigned iter, std::size_t len) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(pass.data());
  Bytes out;
  for (std::uint32_t block = 1; out.size() < len; ++block) {
    Bytes s = salt;
    for (int shift = 24; shift >= 0; shift -= 8)
      s.push_back(static_cast<std::uint8_t>(block >> shift));
    std::uint8_t u[32], t[32];
    stb::belt::Hmac::compute(p, pass.size(), s.data(), s.size(), u);
    std::memcpy(t, u, 32);
    for (unsigned i = 1; i < iter; ++i) {
      stb::belt::Hmac::compute(p, pass.size(), u, 32, u);
      for (int j = 0; j < 32; ++j) t[j] ^= u[j];
    }
    out.insert(out.end(), t, t + std::min<std::size_t>(32, len - out.size()));
  }
  return out;
}

class Pbkdf2 : public Registered {};

TEST_F(Pbkdf2, MatchesHandComputed) {
  struct Case {
    std::string pass;
    Bytes salt;
    unsigned iter;
    std::size_t len;
  };
  const Case cases[] = {
      {"password", Bytes{'s', 'a', 'l', 't'}, 1, 32},
      {"password", Bytes{'s', 'a', 'l', 't'}, 2, 32},
      {"", Bytes(8, 0xA5), 3, 16},  // empty password
      {"a longer pass phrase, over one belt-hash block", Bytes(16, 1), 1000, 32},
      {"pw", Bytes{}, 5, 65},  // three blocks, the last one cut
  };
  const EVP_MD* md = digest("belt-hash");
  ASSERT_NE(md, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pass + " / " + std::to_string(c.iter) + " / " + std::to_string(c.len));
    Bytes got(c.len);
    ASSERT_EQ(PKCS5_PBKDF2_HMAC(c.pass.data(), static_cast<int>(c.pass.size()), c.salt.data(),
                                static_cast<int>(c.salt.size()), static_cast<int>(c.iter), md,
                                static_cast<int>(c.len), got.data()),
              1);
    EXPECT_EQ(got, pbkdf2_by_hand(c.pass, c.salt, c.iter, c.len));
  }
}

// An Ed25519 key, PBES2 with belt-ctr256 and hmac-hbelt, as PEM and back.
class Pbes2 : public Registered {
 protected:
  void SetUp() override {
    Registered::SetUp();
    EVP_PKEY_CTX* kctx = EVP_PKEY_CTX_new_from_name(nullptr, "ED25519", nullptr);
    ASSERT_NE(kctx, nullptr);
    ASSERT_EQ(EVP_PKEY_keygen_init(kctx), 1);
    ASSERT_EQ(EVP_PKEY_keygen(kctx, &key_), 1);
    EVP_PKEY_CTX_free(kctx);
    p8_ = EVP_PKEY2PKCS8(key_);
    ASSERT_NE(p8_, nullptr);
  }
  void TearDown() override {
    PKCS8_PRIV_KEY_INFO_free(p8_);
    EVP_PKEY_free(key_);
  }

  // The PEM text of the encrypted key.
  std::string encrypt(const char* pass) {
    const EVP_CIPHER* c = cipher("belt-ctr256");
    X509_ALGOR* pbe = PKCS5_pbe2_set_iv(c, 10000, salt_, 8, iv_, OBJ_sn2nid("hmac-hbelt"));
    EXPECT_NE(pbe, nullptr);
    if (pbe == nullptr) return {};
    X509_SIG* sig = PKCS8_set0_pbe(pass, static_cast<int>(std::strlen(pass)), p8_, pbe);
    EXPECT_NE(sig, nullptr);
    if (sig == nullptr) {
      X509_ALGOR_free(pbe);
      return {};
    }
    BIO* bio = BIO_new(BIO_s_mem());
    EXPECT_EQ(PEM_write_bio_PKCS8(bio, sig), 1);
    char* data = nullptr;
    const long len = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<std::size_t>(len));
    BIO_free(bio);
    X509_SIG_free(sig);
    return pem;
  }

  static X509_SIG* read(const std::string& pem) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    X509_SIG* sig = PEM_read_bio_PKCS8(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return sig;
  }

  EVP_PKEY* key_ = nullptr;
  PKCS8_PRIV_KEY_INFO* p8_ = nullptr;
  unsigned char salt_[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  unsigned char iv_[16] = {0xBE, 0x32, 0x97, 0x13, 0x43, 0xFC, 0x9A, 0x48,
                           0xA0, 0x2A, 0x88, 0x5F, 0x19, 0x4B, 0x09, 0xA1};
};

TEST_F(Pbes2, OpensWithTheRightPasswordOnly) {
  const std::string pem = encrypt("correct horse");
  ASSERT_NE(pem.find("-----BEGIN ENCRYPTED PRIVATE KEY-----"), std::string::npos);
  X509_SIG* sig = read(pem);
  ASSERT_NE(sig, nullptr);

  PKCS8_PRIV_KEY_INFO* back = PKCS8_decrypt(sig, "correct horse", 13);
  ASSERT_NE(back, nullptr);
  EVP_PKEY* key = EVP_PKCS82PKEY(back);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(EVP_PKEY_eq(key, key_), 1);
  EVP_PKEY_free(key);
  PKCS8_PRIV_KEY_INFO_free(back);

  for (const char* wrong : {"correct horsf", "Correct horse", ""}) {
    PKCS8_PRIV_KEY_INFO* bad = PKCS8_decrypt(sig, wrong, static_cast<int>(std::strlen(wrong)));
    EXPECT_EQ(bad, nullptr) << wrong;
    PKCS8_PRIV_KEY_INFO_free(bad);
  }
  X509_SIG_free(sig);
}

// The encoded identifiers: PBES2 { PBKDF2 { salt, 10000, {hmac-hbelt, NULL} },
// {belt-ctr256, OCTET STRING iv} }.
TEST_F(Pbes2, EncodedAlgorithmIdentifiers) {
  X509_SIG* sig = read(encrypt("pw"));
  ASSERT_NE(sig, nullptr);
  const X509_ALGOR* alg = nullptr;
  X509_SIG_get0(sig, &alg, nullptr);
  unsigned char* der = nullptr;
  const int len = i2d_X509_ALGOR(alg, &der);
  ASSERT_GT(len, 0);
  const std::string hex = testsupport::to_hex(der, static_cast<std::size_t>(len));
  OPENSSL_free(der);
  X509_SIG_free(sig);

  const std::string prf = "300D06092A7000020022652F0C0500";  // {hmac-hbelt, NULL}
  const std::string kdf =
      "302A"
      "06092A864886F70D01050C"  // PBKDF2
      "301D"
      "04080102030405060708"
      "02022710" +
      prf;
  const std::string enc =
      "301D06092A7000020022651F2B0410BE32971343FC9A48A02A885F194B09A1";  // belt-ctr256, IV
  EXPECT_EQ(hex,
            "3058"
            "06092A864886F70D01050D"
            "304B" +
                kdf + enc);
}

TEST_F(Pbes2, CipherPicksHmacHbeltWhenNoPrfNamed) {
  X509_ALGOR* pbe = PKCS5_pbe2_set_iv(cipher("belt-ctr256"), 1, salt_, 8, iv_, -1);
  ASSERT_NE(pbe, nullptr);
  unsigned char* der = nullptr;
  const int len = i2d_X509_ALGOR(pbe, &der);
  ASSERT_GT(len, 0);
  const std::string hex = testsupport::to_hex(der, static_cast<std::size_t>(len));
  EXPECT_NE(hex.find("06092A7000020022652F0C"), std::string::npos) << hex;
  OPENSSL_free(der);
  X509_ALGOR_free(pbe);
}

}  // namespace
}  // namespace ossltest
