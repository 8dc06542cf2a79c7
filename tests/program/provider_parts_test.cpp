// The pieces the providers share (body decoding, the reply's capacity, the
// password cache, the owner record, the length fields, the timer) and the
// failure paths of the Zorvik2 signature with one component call replaced.
#include <atomic>
#include <chrono>
#include <thread>

#include "provider_doubles.h"
#include "providers/avest_provider.h"
#include "providers/components_zorvik2_token.h"
#include "providers/password_cache.h"
#include "providers/signing_io.h"
#include "providers/token_selection.h"
#include "providers/token_timer.h"
#include "providers/zorvik2_provider.h"
#include "tokens/token_test_support.h"

namespace {

using namespace provider_testing;
using namespace std::chrono_literals;
using tokens::TokenKind;

TEST(ProviderPartsTest, OnlyBase64BodiesDecode) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"QUJD", "ABC"},  {"QQ==", "A"},     {"QUI=", "AB"},   {"QUJ", std::nullopt},
      {"QU=D", std::nullopt}, {"Q===", std::nullopt}, {"QUJD\n", std::nullopt},
      {"QU D", std::nullopt}, {"QUJ-", std::nullopt}, {"====", std::nullopt},
  };
  for (const auto& [body, data] : cases) {
    const auto decoded = providers::DecodeBody(body.data(), static_cast<uint32_t>(body.size()));
    ASSERT_EQ(decoded.has_value(), data.has_value()) << body;
    if (data) {
      EXPECT_EQ(std::string(decoded->begin(), decoded->end()), *data) << body;
    }
  }
}

TEST(ProviderPartsTest, SignaturesFitTheReplyOrAreRefused) {
  EXPECT_EQ(providers::SignatureCapacity(8192), 6141u);
  for (const uint32_t size : {0u, 1u, 6141u, 6142u}) {
    const std::vector<unsigned char> signature(size, 0xA5);
    std::vector<char> output(8192, '#');
    uint32_t length = 8192;
    const bool put = providers::PutSignature(signature.data(), size, output.data(), &length);
    EXPECT_EQ(put, size <= 6141) << size;
    EXPECT_EQ(length, put ? (size + 2) / 3 * 4 : 8192u) << size;
    if (!put) {
      EXPECT_EQ(output[0], '#');
    }
  }
}

TEST(ProviderPartsTest, PasswordCacheHoldsTwentyCharactersOfUtf8ForItsOrigin) {
  providers::PasswordCache cache;
  const std::string twenty(20, '\xD0');  // stands for 20 two-byte letters: 40 bytes
  EXPECT_TRUE(cache.Store(providers::SecretText(std::string(80, 'x')), "https://a"));
  EXPECT_TRUE(cache.ServesOrigin("https://a"));
  EXPECT_FALSE(cache.ServesOrigin("https://b"));
  EXPECT_FALSE(cache.ServesOrigin(""));
  EXPECT_FALSE(cache.Store(providers::SecretText(std::string(81, 'x')), "https://a"));
  EXPECT_TRUE(cache.empty());
  EXPECT_TRUE(cache.Store(providers::SecretText(twenty + twenty), ""));
  EXPECT_EQ(std::string(cache.c_str()), twenty + twenty);
  cache.Wipe();
  EXPECT_TRUE(cache.empty());
  EXPECT_FALSE(cache.ServesOrigin(""));
}

TEST(ProviderPartsTest, OwnerRecordAndLengthFields) {
  const std::string error = "Ошибка получения данных";
  const std::vector<std::pair<std::string, std::pair<std::string, std::string>>> owners = {
      {R"({"surname":"Иванова","givenName":"Анна","name":"ООО «Тест»"})",
       {"Иванова Анна", "ООО «Тест»"}},
      {R"({"surname":"Иванова","name":"ООО"})", {error, error}},
      {R"({"surname":1,"givenName":"А","name":"ООО"})", {error, error}},
      {R"(["surname"])", {error, error}},
      {"{not json", {error, error}},
      {"", {error, error}},
  };
  for (const auto& [record, fields] : owners) {
    const providers::OwnerFields shown = providers::OwnerFieldsOf(record);
    EXPECT_EQ(shown.full_name.toStdString(), fields.first) << record;
    EXPECT_EQ(shown.organisation.toStdString(), fields.second) << record;
  }
  Components components;
  const std::vector<std::pair<std::string, std::optional<int32_t>>> fields = {
      {"04d2", 0x4d2}, {"0000", 0}, {"FF", 255}, {"", std::nullopt}, {"12g4", std::nullopt},
      {"12345", std::nullopt}, {std::string("1\0x", 3), 1}, {" 12", std::nullopt}};
  for (const auto& [text, value] : fields)
    EXPECT_EQ(providers::ParseLengthField(providers::ZorvikRecord(components, Record(0, text))),
              value)
        << text;
  EXPECT_EQ(providers::SerialOfTokenText(QStringLiteral("S/N Z2-0001")), "Z2-0001");
  EXPECT_EQ(providers::SerialOfTokenText(QStringLiteral("S/N")), "");
}

TEST(ProviderPartsTest, AnAbandonedOrReplacedTimerNeverActs) {
  std::timed_mutex lock;
  std::atomic<int> first = 0;
  std::atomic<int> second = 0;
  {
    providers::TokenTimer timer(lock);
    {
      std::lock_guard held(lock);
      timer.Start(50ms, [&] { ++first; });
      timer.Abandon();
      EXPECT_FALSE(timer.active());
      timer.Start(50ms, [&] { ++first; });
      timer.Start(100ms, [&] { ++second; });  // replaces the pending one
    }
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    std::lock_guard held(lock);
    EXPECT_TRUE(timer.active());  // fired, not abandoned
    // Due while the lock is held elsewhere: it waits, then finds itself abandoned.
    timer.Start(10ms, [&] { ++second; });
    std::this_thread::sleep_for(100ms);
    timer.Abandon();
  }
  EXPECT_EQ(second, 1);
}

class Zorvik2FailureTest : public tokentest::TokenTest {
 protected:
  void SetUp() override {
    dialog_.serial = MakeToken(TokenKind::kZorvik2);
    dialog_.answers = {tokentest::kPassword};
  }
  uint32_t Sign(const std::string& body = "QUJD") {
    std::vector<char> output(8192);
    uint32_t length = 8192;
    return provider_.Sign(output.data(), &length, body.data(), static_cast<uint32_t>(body.size()));
  }
  testing_support::TempDir dir_;
  FileLog log_{dir_};
  ScriptedDialog dialog_;
  FixedRequest request_;
  Components components_;
  providers::Zorvik2Provider provider_{components_, dialog_, request_, log_, 60s};
};

TEST_F(Zorvik2FailureTest, EachFailingStepIsLoggedAndTheLoginStays) {
  struct Case {
    int32_t offset;  // the read replaced, or -1
    std::string data;
    int32_t status;
    std::string log;
  };
  const std::vector<Case> cases = {
      {0, "", 2, "Zorvik2 sign retCode | 2 | Return message: readKeyLen"},
      {0, "0000", 0, "Zorvik2 sign retCode | 0 | Return message: undefined UserInfo"},
      {0, "zz", 0, "Zorvik2 sign retCode | 0 | Return message: undefined UserInfo"},
      {4, "", 3, "Zorvik2 sign retCode | 3 | Return message: undefined UserInfo"},
      {400, "", 8, "Zorvik2 sign retCode | 8 | Return message: undefined UserInfo"},
      {1904, "", 0, "Zorvik2 sign retCode | 0 | Return message: undefined UserInfo"},
      {4, "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n", 0,
       "Zorvik2 sign retCode | 17 | Return message: preSign error"},
  };
  for (const Case& c : cases) {
    components_.read_data = [&](const char* serial, int32_t offset, int32_t length) {
      if (offset == c.offset) return Record(c.status, c.data);
      return components_.linked.ReadData(serial, offset, length);
    };
    EXPECT_EQ(Sign(), 0xFF31u) << c.log;
    EXPECT_EQ(log_.Lines().back(), c.log);
  }
  components_.read_data = nullptr;
  components_.process_p7s = [] { return Record(ZORVIK_FOREIGN_SIGNATURE); };
  EXPECT_EQ(Sign(), 0xFF31u);
  EXPECT_EQ(log_.Lines().back(), "Zorvik2 sign retCode | 9");
  components_.process_p7s = nullptr;
  // More than the reply can carry: the component copies nothing.
  components_.sign_zorvik2 = [](unsigned char*, uint32_t* length) {
    EXPECT_EQ(*length, 6141u);
    *length = 0;
    return PEXLO_TOO_SMALL;
  };
  EXPECT_EQ(Sign(), 0xFF31u);
  EXPECT_EQ(log_.Lines().back(), "Zorvik2 sign retCode | 3 | Return message: signature does not fit");
  components_.sign_zorvik2 = nullptr;
  EXPECT_EQ(Sign(), 0u);
  EXPECT_EQ(dialog_.asked.size(), 1u);  // one login all along
  EXPECT_EQ(components_.auth_calls, 1);
  // A body that is no base64 text reaches no token.
  provider_.Forget();
  EXPECT_EQ(Sign("QUJ"), 0xFF31u);
  EXPECT_EQ(dialog_.asked.size(), 1u);
  EXPECT_EQ(log_.Lines().back(), "Zorvik2 sign retCode | 0 | Return message: data is not base64");
}

// The settings dialogs' view of the middleware: the tokens, the owner record's
// length field, and the password change with its two outcomes.
using MiddlewareViewTest = tokentest::TokenTest;

TEST_F(MiddlewareViewTest, DialogsSeeTheMiddlewareThroughTheComponents) {
  const std::string serial = MakeToken(TokenKind::kZorvik2);
  providers::LinkedComponents linked;
  providers::ComponentsZorvik2Token token(linked);
  const auto list = token.ListSerials();
  EXPECT_EQ(list.status, 0u);
  EXPECT_EQ(list.serials, std::vector<std::string>{serial});
  EXPECT_EQ(token.ReadData(serial, 3400, 4).bytes.size(), 4u);
  EXPECT_NE(token.ReadData(serial, 0x80000000u, 4).status, 0u);
  EXPECT_NE(token.ReadData("no-such-token", 3400, 4).status, 0u);
  const struct {
    std::string old_password, new_password;
    uint32_t status;
  } cases[] = {
      {tokentest::kPassword, "Other-Pass2", providers::kZorvikSuccess},
      {"Other-Pass2", tokentest::kPassword, providers::kZorvikSuccess},
      {"Wrong-Pass9", "Other-Pass2", providers::kZorvikWrongPassword},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(token.ChangePassword(serial, c.old_password, c.new_password), c.status)
        << c.old_password;
  }
}

}  // namespace

