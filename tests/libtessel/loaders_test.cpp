// The input loaders, the bign key-generation context and the PKCS#8 writer,
// reached through the static build of the library.
#include <openssl/err.h>
#include <openssl/pem.h>

#include "libtessel/internal/loaders.h"
#include "libtessel/internal/ossl.h"
#include "tessel_support.h"

namespace {

using namespace tesseltest;
using tessel::BioPtr;

std::string bio_text(BIO* bio) {
  char* p = nullptr;
  const long n = BIO_get_mem_data(bio, &p);
  return std::string(p, static_cast<std::size_t>(n));
}

template <class T, class Free>
std::unique_ptr<T, Free> own(T* p, Free f) {
  return std::unique_ptr<T, Free>(p, f);
}

class Loaders : public Tessel {
 protected:
  void TearDown() override { EXPECT_EQ(ERR_peek_error(), 0u) << "error queue not cleared"; }
};

TEST_F(Loaders, CertificateFormsAndSeveralBlocks) {
  const Signer s = make_signer("B");
  const Signer other = make_signer("EC");
  auto pem = own(tessel::load_certificate(bytes(s.cert_pem), len(s.cert_pem)), X509_free);
  auto der = own(tessel::load_certificate(s.cert_der.data(), len(s.cert_der)), X509_free);
  ASSERT_TRUE(pem && der);
  EXPECT_EQ(X509_cmp(pem.get(), der.get()), 0);
  // Several blocks: the first certificate wins, other kinds are skipped.
  const std::string several = s.key_pem + other.cert_pem + s.cert_pem;
  auto first = own(tessel::load_certificate(bytes(several), len(several)), X509_free);
  ASSERT_TRUE(first);
  EXPECT_EQ(X509_cmp(first.get(), other.cert.get()), 0);
}

TEST_F(Loaders, EmptyAndForeignInputLoadNothing) {
  const Signer s = make_signer("A");
  const unsigned char* cert = bytes(s.cert_pem);
  EXPECT_EQ(tessel::load_certificate(cert, 0), nullptr);
  EXPECT_EQ(tessel::load_certificate(cert, -1), nullptr);
  EXPECT_EQ(tessel::load_certificate(nullptr, 10), nullptr);
  EXPECT_EQ(tessel::load_public_key(cert, 0), nullptr);
  EXPECT_EQ(tessel::load_cms(cert, 0), nullptr);
  EXPECT_EQ(tessel::load_config(cert, 0), nullptr);
  // Each loader refuses the other kinds.
  EXPECT_EQ(tessel::load_crl(cert, len(s.cert_pem)), nullptr);
  EXPECT_EQ(tessel::load_request(cert, len(s.cert_pem)), nullptr);
  EXPECT_EQ(tessel::load_pkcs7(cert, len(s.cert_pem)), nullptr);
  EXPECT_EQ(tessel::load_cms(cert, len(s.cert_pem)), nullptr);
  EXPECT_EQ(tessel::load_certificate(bytes(s.key_pem), len(s.key_pem)), nullptr);
}

// A bign key info names its curve; d must have that curve's size.
TEST_F(Loaders, NationalKeyMustMatchItsCurve) {
  const Signer s = make_signer("A");
  unsigned char d[32];
  std::size_t d_len = sizeof d;
  ASSERT_EQ(EVP_PKEY_get_raw_private_key(s.key.get(), d, &d_len), 1);
  auto key_info = [&](const char* curve_oid) {
    PKCS8_PRIV_KEY_INFO* info = PKCS8_PRIV_KEY_INFO_new();
    auto* copy = static_cast<unsigned char*>(OPENSSL_memdup(d, d_len));
    EXPECT_EQ(PKCS8_pkey_set0(info, OBJ_nid2obj(OBJ_sn2nid("bign-pubkey")), 0, V_ASN1_OBJECT,
                              OBJ_txt2obj(curve_oid, 1), copy, static_cast<int>(d_len)),
              1);
    BioPtr bio(BIO_new(BIO_s_mem()));
    EXPECT_GT(PEM_write_bio_PKCS8_PRIV_KEY_INFO(bio.get(), info), 0);
    PKCS8_PRIV_KEY_INFO_free(info);
    return bio_text(bio.get());
  };
  const std::string right = key_info("1.2.112.0.2.0.34.101.45.3.1");
  auto key = own(tessel::load_private_key(bytes(right), len(right), nullptr), EVP_PKEY_free);
  ASSERT_TRUE(key);
  EXPECT_EQ(EVP_PKEY_eq(key.get(), s.key.get()), 1);
  for (const char* other : {"1.2.112.0.2.0.34.101.45.3.2", "1.2.3.4"}) {
    const std::string wrong = key_info(other);
    EXPECT_EQ(tessel::load_private_key(bytes(wrong), len(wrong), nullptr), nullptr) << other;
  }
}

TEST_F(Loaders, CmsPkcs7CrlAndConfig) {
  const Signer s = make_signer("EC");
  const std::string content = "content";
  for (int32_t form : {TESSEL_FORM_PEM, TESSEL_FORM_DER, TESSEL_FORM_SMIME}) {
    Case rec(CreateSignP7S(bytes(content), len(content), bytes(s.key_pem), len(s.key_pem), nullptr,
                           bytes(s.cert_pem), len(s.cert_pem), form, 0));
    ASSERT_EQ(rec->status, TESSEL_OK);
    auto cms = own(tessel::load_cms(rec->data, rec->data_len), CMS_ContentInfo_free);
    EXPECT_TRUE(cms) << form;
    if (form == TESSEL_FORM_DER) {
      // SignedData reads as PKCS#7 too, in DER and in PEM.
      auto p7 = own(tessel::load_pkcs7(rec->data, rec->data_len), PKCS7_free);
      ASSERT_TRUE(p7);
      BioPtr bio(BIO_new(BIO_s_mem()));
      ASSERT_GT(PEM_write_bio_PKCS7(bio.get(), p7.get()), 0);
      const std::string pem = bio_text(bio.get());
      EXPECT_TRUE(own(tessel::load_pkcs7(bytes(pem), len(pem)), PKCS7_free));
    }
  }

  auto crl = own(X509_CRL_new(), X509_CRL_free);
  auto now = own(ASN1_TIME_set(nullptr, 0), ASN1_TIME_free);
  ASSERT_TRUE(X509_CRL_set_issuer_name(crl.get(), X509_get_subject_name(s.cert.get())) &&
              X509_CRL_set1_lastUpdate(crl.get(), now.get()) &&
              X509_CRL_sign(crl.get(), s.key.get(), EVP_sha256()) > 0);
  BioPtr crl_pem(BIO_new(BIO_s_mem()));
  ASSERT_GT(PEM_write_bio_X509_CRL(crl_pem.get(), crl.get()), 0);
  const std::string crl_text = bio_text(crl_pem.get());
  auto crl_back = own(tessel::load_crl(bytes(crl_text), len(crl_text)), X509_CRL_free);
  ASSERT_TRUE(crl_back);
  EXPECT_EQ(X509_CRL_cmp(crl_back.get(), crl.get()), 0);

  const std::string conf_text = "[certificate]\ndays = 365\n";
  auto conf = own(tessel::load_config(bytes(conf_text), len(conf_text)), NCONF_free);
  ASSERT_TRUE(conf);
  EXPECT_STREQ(NCONF_get_string(conf.get(), "certificate", "days"), "365");
}

TEST_F(Loaders, KeygenContextAndPrivateKeyWriter) {
  auto ctx = own(tessel::new_keygen_context(), EVP_PKEY_CTX_free);
  ASSERT_TRUE(ctx);
  ASSERT_GT(EVP_PKEY_CTX_ctrl_str(ctx.get(), "params", "B"), 0);
  EVP_PKEY* made = nullptr;
  ASSERT_GT(EVP_PKEY_keygen(ctx.get(), &made), 0);
  auto key = own(made, EVP_PKEY_free);
  EXPECT_EQ(EVP_PKEY_get_base_id(key.get()), OBJ_sn2nid("bign-pubkey"));

  BioPtr plain(BIO_new(BIO_s_mem()));
  ASSERT_TRUE(tessel::write_private_key(plain.get(), key.get(), nullptr, nullptr, 0));
  const std::string plain_pem = bio_text(plain.get());
  EXPECT_EQ(plain_pem.rfind("-----BEGIN PRIVATE KEY-----", 0), 0u);
  auto back =
      own(tessel::load_private_key(bytes(plain_pem), len(plain_pem), nullptr), EVP_PKEY_free);
  ASSERT_TRUE(back);
  EXPECT_EQ(EVP_PKEY_eq(back.get(), key.get()), 1);

  BioPtr locked(BIO_new(BIO_s_mem()));
  const std::string password = "belt password";
  ASSERT_TRUE(tessel::write_private_key(locked.get(), key.get(),
                                        EVP_get_cipherbyname("belt-ctr256"), password.c_str(),
                                        len(password)));
  const std::string locked_pem = bio_text(locked.get());
  EXPECT_EQ(locked_pem.rfind("-----BEGIN ENCRYPTED PRIVATE KEY-----", 0), 0u);
  auto opened = own(tessel::load_private_key(bytes(locked_pem), len(locked_pem), password.c_str()),
                    EVP_PKEY_free);
  ASSERT_TRUE(opened);
  EXPECT_EQ(EVP_PKEY_eq(opened.get(), key.get()), 1);
  EXPECT_EQ(tessel::load_private_key(bytes(locked_pem), len(locked_pem), "belt passwore"), nullptr);
}

}  // namespace
