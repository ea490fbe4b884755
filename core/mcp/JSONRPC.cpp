/*
 * Turns parsed JSON into typed JSON-RPC messages and builds the answers to them. decode sorts a
 * value into a Request, a Notification or a Failure that keeps the id where one could be read, in
 * the form errorResponse takes. Text that doesn't parse never becomes a value for decode, so
 * recoveredID looks for its id in the raw text instead. Nothing is kept between calls.
 */
#include "mcp/JSONRPC.hpp"

#include "support/JsonIdScanner.hpp"

namespace quarnel::JSONRPC {

JSONValue ErrorObject::json() const {
  JSONValue out = JSONValue::object({{"code", code}, {"message", message}});
  if (data) out.set("data", *data);
  return out;
}

std::expected<Message, Failure> decode(const JSONValue& value) {
  const auto refuse = [](std::optional<ID> id, std::string message) {
    return std::unexpected(Failure{std::move(id), ErrorObject{invalidRequest, std::move(message), {}}});
  };
  if (!value.isObject())
    return refuse({}, "Invalid request: expected one JSON-RPC object (batches aren't supported).");

  const Json* idMember = value.find("id");
  // Stays empty when the member is there but is null, 1.5 or an integer beyond the signed 64-bit
  // range. idMember still tells that case from a missing id, and the checks before the last one
  // then refuse without an id.
  std::optional<ID> id;
  if (idMember) {
    const JSONValue::Kind kind = jsonKind(*idMember);
    if (kind == JSONValue::Kind::integer) id = idMember->get<std::int64_t>();
    else if (kind == JSONValue::Kind::string) id = idMember->get<std::string>();
  }

  const Json* version = value.find("jsonrpc");
  if (!version || !version->is_string() || version->get_ref<const std::string&>() != "2.0")
    return refuse(id, "Invalid request: \"jsonrpc\" must be \"2.0\".");

  const Json* method = value.find("method");
  if (!method || !method->is_string() || method->get_ref<const std::string&>().empty()) {
    const bool isResponse = value.find("result") || value.find("error");
    return refuse(id, std::string("Invalid request: ") +
                          (isResponse ? "clients don't send responses." : "\"method\" is missing."));
  }

  std::optional<JSONValue> params;
  if (const Json* p = value.find("params")) {
    if (!p->is_object() && !p->is_array()) return refuse(id, "Invalid request: \"params\" must be an object.");
    params = JSONValue(*p);
  }

  std::string name = method->get<std::string>();
  // Only a message with no id member at all is a notification; "id": null goes on to the refusal
  // below.
  if (!idMember) return Notification{std::move(name), std::move(params)};
  if (!id)
    return refuse({}, "Invalid request: \"id\" must be a string or an integer (" +
                          jsonString(JSONValue(*idMember)) + " given).");
  return Request{std::move(*id), std::move(name), std::move(params)};
}

JSONValue idValue(const ID& id) {
  return std::visit([](const auto& v) { return JSONValue(v); }, id);
}

JSONValue resultResponse(const ID& id, JSONValue result) {
  return JSONValue::object({{"jsonrpc", "2.0"}, {"id", idValue(id)}, {"result", std::move(result)}});
}

JSONValue errorResponse(const std::optional<ID>& id, const ErrorObject& error) {
  return JSONValue::object({{"jsonrpc", "2.0"}, {"id", id ? idValue(*id) : JSONValue()}, {"error", error.json()}});
}

std::optional<ID> recoveredID(std::string_view text) {
  const auto scanned = JsonIdScanner::scan(text);
  if (!scanned.idText()) return std::nullopt;
  // The scanned piece is parsed as JSON of its own, which resolves the quotes and escapes of a
  // string id. As in decode, 7 is accepted and 7.0 is not.
  const auto value = JSONValue::parse(*scanned.idText());
  if (!value) return std::nullopt;
  if (value->kind() == JSONValue::Kind::integer) return value->json().get<std::int64_t>();
  if (auto string = value->stringValue()) return std::move(*string);
  return std::nullopt;
}

}  // namespace quarnel::JSONRPC
