/*
 * Decodes parsed JSON into JSON-RPC requests or notifications, and checks the exact text of the
 * answers. A refused message yields an error that carries a code, a message and whatever id could
 * be read, so that the sender can match it to its request. The refusal table fixes which fault is
 * named when a message has several.
 */
#include "mcp/JSONRPC.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

struct Refusal {
  const char* name;
  const char* body;
  // Empty when the body has no id or one of an unusable type.
  std::optional<JSONRPC::ID> id;
  const char* message;
};

class JSONRPCRefusal : public testing::TestWithParam<Refusal> {};

// The bodies must be valid JSON, as value() is called on the parse result without a check. Only
// the decoding may fail here. The ASSERT stops the test before error() is read from a success.
TEST_P(JSONRPCRefusal, NamesTheFirstFaultWithTheIdItCouldRead) {
  const auto& c = GetParam();
  auto decoded = JSONRPC::decode(JSONValue::parse(c.body).value());
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error().error.code, JSONRPC::invalidRequest);
  EXPECT_EQ(decoded.error().id, c.id);
  EXPECT_EQ(decoded.error().error.message, c.message);
}

// Some rows have two faults to fix the order of the checks. A wrong version is named before a bad
// id, and a response is recognised before its missing method is reported. An explicit null for
// params or id isn't the same as leaving the member out: both are refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, JSONRPCRefusal,
    testing::Values(
        Refusal{"batch", R"([{"jsonrpc":"2.0","id":1,"method":"ping"},{"jsonrpc":"2.0","id":2,"method":"ping"}])",
                std::nullopt, "Invalid request: expected one JSON-RPC object (batches aren't supported)."},
        Refusal{"number", "5", std::nullopt, "Invalid request: expected one JSON-RPC object (batches aren't supported)."},
        Refusal{"oldVersion", R"({"jsonrpc":"1.0","id":3,"method":"ping"})", JSONRPC::ID{3},
                "Invalid request: \"jsonrpc\" must be \"2.0\"."},
        Refusal{"versionBeforeBadId", R"({"jsonrpc":"1.0","id":true,"method":"ping"})", std::nullopt,
                "Invalid request: \"jsonrpc\" must be \"2.0\"."},
        Refusal{"response", R"({"jsonrpc":"2.0","id":3,"result":{}})", JSONRPC::ID{3},
                "Invalid request: clients don't send responses."},
        Refusal{"errorResponse", R"({"jsonrpc":"2.0","id":"x","error":{}})", JSONRPC::ID{"x"},
                "Invalid request: clients don't send responses."},
        Refusal{"noMethod", R"({"jsonrpc":"2.0","id":3})", JSONRPC::ID{3}, "Invalid request: \"method\" is missing."},
        Refusal{"emptyMethod", R"({"jsonrpc":"2.0","id":3,"method":""})", JSONRPC::ID{3},
                "Invalid request: \"method\" is missing."},
        Refusal{"numberParams", R"({"jsonrpc":"2.0","id":3,"method":"ping","params":4})", JSONRPC::ID{3},
                "Invalid request: \"params\" must be an object."},
        Refusal{"nullParams", R"({"jsonrpc":"2.0","method":"ping","params":null})", std::nullopt,
                "Invalid request: \"params\" must be an object."},
        Refusal{"nullId", R"({"jsonrpc":"2.0","id":null,"method":"ping"})", std::nullopt,
                "Invalid request: \"id\" must be a string or an integer (null given)."},
        Refusal{"fractionId", R"({"jsonrpc":"2.0","id":1.5,"method":"ping"})", std::nullopt,
                "Invalid request: \"id\" must be a string or an integer (1.5 given)."},
        Refusal{"flagId", R"({"jsonrpc":"2.0","id":true,"method":"ping"})", std::nullopt,
                "Invalid request: \"id\" must be a string or an integer (true given)."}),
    [](const auto& info) { return std::string(info.param.name); });

// The id alone separates the two kinds: 0, -4 and an empty string are ids like others and make a
// request, while a message without an id becomes a notification. Left-out params stay empty,
// whereas a sent {} becomes an empty object. An array is passed on as it is.
TEST(JSONRPC, DecodesRequestsAndNotifications) {
  const auto decode = [](const char* text) { return JSONRPC::decode(JSONValue::parse(text).value()); };
  EXPECT_EQ(decode(R"({"jsonrpc":"2.0","id":0,"method":"ping"})"), JSONRPC::Message(JSONRPC::Request{0, "ping", {}}));
  EXPECT_EQ(decode(R"({"jsonrpc":"2.0","id":-4,"method":"m","params":[1]})"),
            JSONRPC::Message(JSONRPC::Request{-4, "m", JSONValue::array({1})}));
  EXPECT_EQ(decode(R"({"jsonrpc":"2.0","id":"","method":"m"})"), JSONRPC::Message(JSONRPC::Request{"", "m", {}}));
  EXPECT_EQ(decode(R"({"jsonrpc":"2.0","method":"tools/list","params":{}})"),
            JSONRPC::Message(JSONRPC::Notification{"tools/list", JSONValue::object()}));
}

// Compares whole texts, so an extra member would fail. Without an id the answer says null instead
// of dropping the member, but empty error data is left out. Keys come out sorted, which puts
// "error" before "id".
TEST(JSONRPC, AnswersHaveExactlyTheirMembers) {
  EXPECT_EQ(jsonString(JSONRPC::errorResponse(std::nullopt, {JSONRPC::parseError, "Bad.", {}})),
            R"({"error":{"code":-32700,"message":"Bad."},"id":null,"jsonrpc":"2.0"})");
  EXPECT_EQ(jsonString(JSONRPC::errorResponse(JSONRPC::ID{"a"}, {-1, "m", JSONValue::object({{"k", 1}})})),
            R"({"error":{"code":-1,"data":{"k":1},"message":"m"},"id":"a","jsonrpc":"2.0"})");
  EXPECT_EQ(jsonString(JSONRPC::resultResponse(7, JSONValue::object())), R"({"id":7,"jsonrpc":"2.0","result":{}})");
}

}  // namespace
}  // namespace quarnel
